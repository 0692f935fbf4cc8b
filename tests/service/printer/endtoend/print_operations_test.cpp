// Page mode, rotation, transactions, cuts and mark feeds through the control object: the exact
// bytes each sends (one block for what a page, a sideways block or a transaction collected),
// and every refusal, which sends nothing and changes nothing.
#include <functional>

#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

// A model that offers every operation of this file. Keys in `first` come before the model's
// own, and the first of a key counts.
std::string FullModel(const std::string& first = "") {
    return "[POSPRINTER]\n" + first +
           "CapRecPapercut=1\nCapRecMarkFeed=6\nCharacterSetList=437,936\n"
           "[CUSTOM]\nMark2CutterFeed=40\nMark2CurrentTOFFeed=7\n";
}

// One line's bytes with the reset every print call ends with.
std::string Line(const std::string& dataHex) {
    return dataHex + " " + kResetHex;
}

// A Code 39 barcode "AB" on the left, 10 dots high, module width 2, no text; and its bytes.
const std::string kBarcodeHex = "1B 61 30 1D 68 0A 1D 77 02 1D 48 00 1D 6B 45 02 41 42 0A";

class PrintOperations : public EndToEnd {
  protected:
    LONG PrintBarcode() {
        return m_printer.PrintBarCode(PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, PTR_BC_LEFT,
                                      PTR_BC_TEXT_NONE);
    }
    void OpenFull() {
        OpenRecording(FullModel());
        ASSERT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_SUCCESS);
        Mark();
    }
    LONG Print(const std::u16string& text) { return m_printer.PrintNormal(PTR_S_RECEIPT, text); }
    // Stores bitmap 1 in the test's state folder, for the next OpenService to load.
    void StoreBitmap1(const std::string& bytes) {
        const std::filesystem::path folder = m_registry.StateHome().ImageFolder();
        std::filesystem::create_directory(folder);
        std::ofstream(folder / "rec1.bin", std::ios::binary) << bytes;
    }
    // A marker print, so that "nothing sent before it" is seen as bytes, not as a wait.
    void ExpectSentBeforeMarker(const std::string& hex) {
        ASSERT_EQ(Print(u"z\n"), OPOS_SUCCESS);
        const std::string marker = Transmission("7A 0A");
        ExpectSent(hex.empty() ? marker : hex + " " + marker);
    }
};

TEST_F(PrintOperations, PageModeCollectsThePageAndPrintsItAsOneBlock) {
    OpenFull();
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_PAGE_MODE), OPOS_SUCCESS);
    // The setters' commands join the page, in order with its contents.
    ASSERT_EQ(SetString(PIDXPtr_PageModePrintArea, u"0,0,200,100"), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDXPtr_PageModePrintDirection, PTR_PD_BOTTOM_TO_TOP), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDXPtr_PageModeHorizontalPosition, 10), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"a\n"), OPOS_SUCCESS);
    EXPECT_EQ(m_sim.Received().size(), m_mark) << "nothing reaches the printer before the page";

    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_PRINT_SAVE), OPOS_SUCCESS);
    const std::string page =
        "1B 4C 1B 57 00 00 00 00 C8 00 64 00 1B 54 01 1B 4F 0A 00 00 00 " + Line("61 0A");
    ExpectSent(page + " 1B 0C " + kStatusRequestHex);
    // Printed and saved: page mode stays on, with nothing left to print again.
    EXPECT_EQ(m_printer.PageModePrint(PTR_PM_NORMAL), OPOS_E_ILLEGAL);

    // Entering again starts over from the origin, left to right.
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_PAGE_MODE), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_PageModeHorizontalPosition), 0);
    EXPECT_EQ(Get(PIDXPtr_PageModePrintDirection), PTR_PD_LEFT_TO_RIGHT);
    ASSERT_EQ(Print(u"b\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_NORMAL), OPOS_SUCCESS);
    ExpectSent("1B 4C " + Line("62 0A") + " 0C " + kStatusRequestHex);
    // NORMAL left page mode: printing goes straight out again.
    ExpectSentBeforeMarker("");
}

TEST_F(PrintOperations, PageModeCancelDropsThePageAndTellsThePrinterAtOnce) {
    OpenFull();
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_PAGE_MODE), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"a\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_CANCEL), OPOS_SUCCESS);
    ExpectSent("1B 53");
    // A new page starts empty: nothing of the cancelled one comes back.
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_PAGE_MODE), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_NORMAL), OPOS_SUCCESS);
    ExpectSent("1B 4C 0C " + std::string(kStatusRequestHex));
}

// A page the printer refused stays open and unchanged: the retry sends it once, with one
// terminator.
TEST_F(PrintOperations, AFailedPageKeepsPageModeAndSendsItsTerminatorOnceOnRetry) {
    OpenFull();
    ASSERT_EQ(m_printer.PageModePrint(PTR_PM_PAGE_MODE), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"a\n"), OPOS_SUCCESS);
    m_sim.SetSensors({.coverOpen = true});
    EXPECT_EQ(m_printer.PageModePrint(PTR_PM_NORMAL), OPOS_E_EXTENDED);
    const std::string page = "1B 4C " + Line("61 0A") + " 0C " + kStatusRequestHex;
    ExpectSent(page);
    m_sim.SetSensors({});
    EXPECT_EQ(m_printer.PageModePrint(PTR_PM_NORMAL), OPOS_SUCCESS);
    ExpectSent(page);
}

struct SidewaysCase {
    const char* name;
    LONG rotation;
    std::string direction;  // ESC T's parameter
};

class Sideways : public PrintOperations, public ::testing::WithParamInterface<SidewaysCase> {};

TEST_P(Sideways, CollectsTheLinesAndPrintsThemAsATurnedPage) {
    OpenFull();
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, GetParam().rotation), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"a\n"), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"b\n"), OPOS_SUCCESS);
    EXPECT_EQ(m_sim.Received().size(), m_mark);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    // Paper width 384 across, sideways width 768 along.
    ExpectSent("1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 " + GetParam().direction + " " +
               Line("61 0A") + " " + Line("62 0A") + " 1B 53 " + kStatusRequestHex);
    ExpectSentBeforeMarker("");
}

INSTANTIATE_TEST_SUITE_P(Directions, Sideways,
                         ::testing::Values(SidewaysCase{"Right", PTR_RP_RIGHT90, "33"},
                                           SidewaysCase{"Left", PTR_RP_LEFT90, "31"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Widened sideways lines are limited by the page they are composed on, and the width goes
// back when sideways printing ends.
TEST_F(PrintOperations, SidewaysWidthGrowsWithinThePageAreaAndIsPutBack) {
    OpenFull();
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 64);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90), OPOS_SUCCESS);
    // 12-dot characters: 100 of them take 1200 dots.
    ASSERT_EQ(Set(PIDXPtr_RecLineChars, 100), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 100);
    // 1000 would take 12000 dots; the page-mode area is 2400 long.
    ASSERT_EQ(Set(PIDXPtr_RecLineChars, 1000), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 200);
    ASSERT_EQ(Print(u"a\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    // Each RecLineChars set while sideways only restores the default line spacing at once.
    ExpectSent("1B 32 1B 32 1B 4C 1B 57 00 00 00 00 80 01 60 09 1B 54 33 " + Line("61 0A") +
               " 1B 53 " + kStatusRequestHex);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 64);
    // ClearOutput ends sideways printing too, and puts the width back as well.
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDXPtr_RecLineChars, 100), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.ClearOutput(), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 64);
    // So does a release in asynchronous mode, whose output it clears.
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDXPtr_RecLineChars, 100), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.ReleaseDevice(), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
    m_printer.DeviceEnabled(true);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 64);
}

// While sideways printing is on, a character set changes the sideways characters' width and
// leaves the lines of normal printing alone.
TEST_F(PrintOperations, CharacterSetWhileSidewaysChangesOnlyTheSidewaysCharacters) {
    OpenFull();
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90), OPOS_SUCCESS);
    ASSERT_EQ(Set(PIDXPtr_CharacterSet, 936), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 768 / 16);
    EXPECT_EQ(Get(PIDXPtr_RecLineChars), 32);
    ASSERT_EQ(Set(PIDXPtr_CharacterSet, 437), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 768 / 12);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    // Nothing was printed sideways: nothing to send but the code tables.
    ExpectSent("1B 74 FF 1B 21 00 1B 74 00");

    // Sideways printing that starts under a double-byte set takes its 16-dot characters.
    ASSERT_EQ(Set(PIDXPtr_CharacterSet, 936), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 768 / 16);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_RecSidewaysMaxChars), 768 / 12) << "no sideways characters after";
}

TEST_F(PrintOperations, UpsideDownTurnsThePrinterAndBack) {
    OpenFull();
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180), OPOS_SUCCESS);
    ExpectSent("1B 7B 31 " + std::string(kStatusRequestHex));
    // Lines go out at once; a stored bitmap not included in the rotation prints nothing.
    ASSERT_EQ(Print(u"a\x1b|1B\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("61 0A"));
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ExpectSent("1B 7B 30 " + std::string(kStatusRequestHex));
    EXPECT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_E_ILLEGAL);
}

// Barcodes print in a rotation only when RotatePrint included them (and the model's rotation
// list names that rotation); left out, a barcode is refused rather than dropped. Inside a
// rotation RotateSpecial does not turn it once more.
TEST_F(PrintOperations, BarcodesPrintInARotationOnlyWhenItIncludesThem) {
    OpenFull();
    ASSERT_EQ(Set(PIDXPtr_RotateSpecial, PTR_RP_ROTATE180), OPOS_SUCCESS);
    const std::string status = kStatusRequestHex;

    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90), OPOS_SUCCESS);
    EXPECT_EQ(PrintBarcode(), OPOS_E_ILLEGAL);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);

    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90 | PTR_RP_BARCODE), OPOS_SUCCESS);
    EXPECT_EQ(PrintBarcode(), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ExpectSent("1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 33 " + kBarcodeHex + " 1B 53 " + status);

    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180), OPOS_SUCCESS);
    EXPECT_EQ(PrintBarcode(), OPOS_E_ILLEGAL);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ExpectSent("1B 7B 31 " + status + " 1B 7B 30 " + status);

    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180 | PTR_RP_BARCODE),
              OPOS_SUCCESS);
    EXPECT_EQ(PrintBarcode(), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ExpectSent("1B 7B 31 " + status + " " + kBarcodeHex + " " + status + " 1B 7B 30 " + status);
}

TEST_F(PrintOperations, TheModelsRotationListsDecideWhatMayBeIncluded) {
    StoreBitmap1("B1");
    OpenRecording(FullModel("RecBarCodeRotationList=0,L90\nRecBitmapRotationList=0,R90\n"));
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90 | PTR_RP_BARCODE | PTR_RP_BITMAP),
              OPOS_SUCCESS);
    EXPECT_EQ(PrintBarcode(), OPOS_E_ILLEGAL);
    ASSERT_EQ(Print(u"\x1b|1Bx\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90 | PTR_RP_BARCODE | PTR_RP_BITMAP),
              OPOS_SUCCESS);
    EXPECT_EQ(PrintBarcode(), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"\x1b|1Bx\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    // Right: the bitmap only; left: the barcode only (the bitmap yields nothing at all).
    ExpectSent("1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 33 " + Line("42 31 0A 78 0A") +
               " 1B 53 " + kStatusRequestHex + " 1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 31 " +
               kBarcodeHex + " " + Line("78 0A") + " 1B 53 " + kStatusRequestHex);
}

// A transaction sends everything it collected as one transmission: lines, a stored bitmap, a
// barcode and a sideways block that was composed inside it.
TEST_F(PrintOperations, ATransactionIsOneTransmissionWithASidewaysBlockInside) {
    StoreBitmap1("B1");
    OpenFull();
    ASSERT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"a\x1b|1B"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90), OPOS_SUCCESS);
    // Sideways printing holds the transaction's controls back.
    EXPECT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_E_ILLEGAL);
    ASSERT_EQ(Print(u"b\n"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"c\n"), OPOS_SUCCESS);
    ASSERT_EQ(PrintBarcode(), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.CutPaper(100), OPOS_SUCCESS);
    EXPECT_EQ(m_sim.Received().size(), m_mark) << "nothing before the transaction ends";
    ASSERT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    ExpectSent(Line("61 42 31 0A") + " 1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 31 " +
               Line("62 0A") + " 1B 53 " + Line("63 0A") + " " + kBarcodeHex + " 1D 56 00 " +
               kStatusRequestHex);
    // Ending it again has nothing to send.
    EXPECT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    ExpectSentBeforeMarker("");
}

// A transaction the printer refused collects again, and keeps what it held.
TEST_F(PrintOperations, AFailedTransactionCollectsAgain) {
    OpenFull();
    ASSERT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    ASSERT_EQ(Print(u"a\n"), OPOS_SUCCESS);
    m_sim.SetSensors({.paperEmpty = true});
    EXPECT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_E_EXTENDED);
    ExpectSent(Transmission("61 0A"));
    m_sim.SetSensors({});
    ASSERT_EQ(Print(u"b\n"), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    ExpectSent(Line("61 0A") + " " + Transmission("62 0A"));
}

TEST_F(PrintOperations, AnAsynchronousTransactionIsOneJobWithOneCompletion) {
    OpenRecording(FullModel());
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION), OPOS_SUCCESS);
    for (const char16_t* line : {u"a\n", u"b\n", u"c\n"})
        ASSERT_EQ(Print(line), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDX_OutputID), 0) << "collected, not queued";
    ASSERT_EQ(m_printer.TransactionPrint(PTR_S_RECEIPT, PTR_TP_NORMAL), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDX_OutputID), 1);
    ASSERT_EQ(Set(PIDXPtr_FlagWhenIdle, TRUE), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntilEvent("status " + std::to_string(PTR_SUE_IDLE)));
    EXPECT_EQ(Events(), (std::vector<std::string>{"complete 1", "status 1001"}));
    ExpectSent(Line("61 0A") + " " + Line("62 0A") + " " + Transmission("63 0A"));
}

TEST_F(PrintOperations, CutsAndMarkFeedsSendTheirCommands) {
    OpenFull();
    const std::pair<std::function<LONG()>, std::string> cases[] = {
        {[&] { return m_printer.CutPaper(100); }, "1D 56 00"},
        {[&] { return m_printer.CutPaper(50); }, "1D 56 01"},
        {[&] { return m_printer.CutPaper(150); }, "1D 56 01"},
        {[&] { return m_printer.MarkFeed(PTR_MF_TO_CUTTER); }, "1B 7A 1B 79 1B 4A 28"},
        {[&] { return m_printer.MarkFeed(PTR_MF_TO_CURRENT_TOF); }, "1B 7A 1B 79 1B 4A 07"},
    };
    for (const auto& [call, hex] : cases) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(call(), OPOS_SUCCESS);
        ExpectSent(hex + " " + kStatusRequestHex);
    }
}

struct Refusal {
    const char* name;
    const char* model;                             // keys that replace the full model's
    std::function<void(opos::POSPrinter&)> setUp;  // brings the printer into the case's state
    std::function<LONG(opos::POSPrinter&)> call;
    // What the state set up holds back: "" (nothing), "SIDEWAYS" (a sideways block), else the
    // page's bytes before the marker.
    std::string pendingHex;
};

// Every refusal answers OPOS_E_ILLEGAL and leaves the state as it was: the marker print after
// it goes where it would have gone without the refused call.
TEST_F(PrintOperations, RefusalsSendNothingAndChangeNothing) {
    using P = opos::POSPrinter;
    const auto none = [](P&) {};
    const auto pageMode = [](P& p) { p.PageModePrint(PTR_PM_PAGE_MODE); };
    const auto right = [](P& p) { p.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90); };
    const auto upsideDown = [](P& p) { p.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180); };
    const Refusal cases[] = {
        {"page mode not on", "", none, [](P& p) { return p.PageModePrint(PTR_PM_NORMAL); }, ""},
        {"unknown page control", "", pageMode, [](P& p) { return p.PageModePrint(9); }, "1B 4C"},
        {"page mode while sideways", "", right,
         [](P& p) { return p.PageModePrint(PTR_PM_PAGE_MODE); }, "SIDEWAYS"},
        {"page mode while upside down", "", upsideDown,
         [](P& p) { return p.PageModePrint(PTR_PM_PAGE_MODE); }, ""},
        {"rotation in page mode", "", pageMode,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90); }, "1B 4C"},
        {"cut in page mode", "", pageMode, [](P& p) { return p.CutPaper(100); }, "1B 4C"},
        {"normal without a rotation", "", none,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL); }, ""},
        {"a rotation over another", "", right,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90); }, "SIDEWAYS"},
        {"upside down over sideways", "", right,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180); }, "SIDEWAYS"},
        {"rotation on the journal", "", none,
         [](P& p) { return p.RotatePrint(PTR_S_JOURNAL, PTR_RP_RIGHT90); }, ""},
        {"unknown rotation", "", none, [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, 0x0104); },
         ""},
        {"normal with a flag", "", upsideDown,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL | PTR_RP_BARCODE); }, ""},
        {"right without the capability", "CapRecRight90=0\n", none,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_RIGHT90); }, ""},
        {"left without the capability", "CapRecLeft90=0\n", none,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_LEFT90); }, ""},
        {"180 without the capability", "CapRecRotate180=0\n", none,
         [](P& p) { return p.RotatePrint(PTR_S_RECEIPT, PTR_RP_ROTATE180); }, ""},
        {"transaction while sideways", "", right,
         [](P& p) { return p.TransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION); }, "SIDEWAYS"},
        {"transaction without the capability", "CapTransaction=0\n", none,
         [](P& p) { return p.TransactionPrint(PTR_S_RECEIPT, PTR_TP_TRANSACTION); }, ""},
        {"unknown transaction control", "", none,
         [](P& p) { return p.TransactionPrint(PTR_S_RECEIPT, 13); }, ""},
        {"cut of nothing", "", none, [](P& p) { return p.CutPaper(0); }, ""},
        {"cut without a cutter", "CapRecPapercut=0\n", none, [](P& p) { return p.CutPaper(100); },
         ""},
        {"two mark-feed types at once", "", none,
         [](P& p) { return p.MarkFeed(PTR_MF_TO_CUTTER | PTR_MF_TO_CURRENT_TOF); }, ""},
        {"mark-feed type the model lacks", "", none,
         [](P& p) { return p.MarkFeed(PTR_MF_TO_TAKEUP); }, ""},
        {"negative page position", "", pageMode,
         [](P& p) {
             p.SetPropertyNumber(PIDXPtr_PageModeVerticalPosition, -1);
             return p.ResultCode();
         },
         "1B 4C 1B 4F 00 00 00 00"},
    };
    size_t opens = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRecording(FullModel(c.model));
        // Enabling's commands are out before the mark.
        ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", ++opens, 10s));
        ASSERT_EQ(Set(PIDXPtr_PageModeStation, PTR_S_RECEIPT), OPOS_SUCCESS);
        c.setUp(m_printer);
        Mark();
        EXPECT_EQ(c.call(m_printer), OPOS_E_ILLEGAL);
        EXPECT_EQ(m_printer.ResultCode(), OPOS_E_ILLEGAL);
        ASSERT_EQ(Print(u"z\n"), OPOS_SUCCESS);
        // Close what the setup opened, so that whatever it held comes out.
        if (c.pendingHex == "SIDEWAYS") {
            ASSERT_EQ(m_printer.RotatePrint(PTR_S_RECEIPT, PTR_RP_NORMAL), OPOS_SUCCESS);
            ExpectSent("1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 33 " + Line("7A 0A") + " 1B 53 " +
                       kStatusRequestHex);
        } else if (!c.pendingHex.empty()) {
            ASSERT_EQ(m_printer.PageModePrint(PTR_PM_NORMAL), OPOS_SUCCESS);
            ExpectSent(c.pendingHex + " " + Line("7A 0A") + " 0C " + kStatusRequestHex);
        } else {
            ExpectSent(Transmission("7A 0A"));
        }
        m_printer.Close();
    }
}

}  // namespace
}  // namespace qlpos::test
