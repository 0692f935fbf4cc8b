// Barcodes through the control object on the virtual printer: every symbology by PrintBarCode
// and by ESC|#R in print data, byte-exact; every refusal with its result code and nothing sent;
// ValidateData agreeing with PrintNormal on each description; the asynchronous route.
#include <string>

#include "tests/service/printer/endtoend/endtoend_fixture.h"
#include "tests/service/printer/graphics/barcode_cases.h"

namespace qlpos::test {
namespace {

// An 80 mm printer at 203 dpi that prints barcodes.
const char* const kModel =
    "[POSPRINTER]\nCapRecBarCode=1\nRecLineWidth=576\n[CUSTOM]\nResolution=203\n";

// Copies each char into one char16_t without decoding, which fits ASCII text. A char with its top
// bit set would be sign-extended where char is signed.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The row as an ESC|#R description.
std::string Description(const BarcodeCase& c, LONG alignment = PTR_BC_LEFT) {
    // The fields stand in a fixed order, each behind its letter, and a final e closes the data. An
    // EAN-13 row centred with text below would read s104h80w300a-2t-13d400638133393e. The height
    // is kCaseHeight for each row, so BarcodeHex and Print have to use the same one.
    return "s" + std::to_string(c.symbology) + "h" + std::to_string(kCaseHeight) + "w" +
           std::to_string(c.width) + "a" + std::to_string(alignment) + "t" +
           std::to_string(c.textPosition) + "d" + c.data + "e";
}

// Print data holding one embedded barcode.
std::u16string Embedded(const std::string& description) {
    // The number before R is the length of the description in characters, final e included: the 32
    // characters of s104h80w300a-2t-13d400638133393e give ESC|32R. It is computed from the string
    // itself, so even a malformed description carries a count that matches it, and a refusal is
    // due to its contents.
    return Wide("\x1b|" + std::to_string(description.size()) + "R" + description);
}

// Each test starts with the printer open on kModel, whose 576 dot line is the limit that the width
// and position refusals are measured against.
class BarcodePrint : public EndToEnd {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        OpenRecording(kModel);
    }
    // Takes everything but the alignment and the fixed height from the row, so the direct route
    // and Description ask for the same barcode.
    LONG Print(const BarcodeCase& c, LONG alignment = PTR_BC_LEFT) {
        return m_printer.PrintBarCode(PTR_S_RECEIPT, Wide(c.data), c.symbology, kCaseHeight,
                                      c.width, alignment, c.textPosition);
    }
    // A marker print follows a refusal, so that "nothing sent" is seen as bytes.
    void ExpectNothingSent() {
        // The z goes out as 7A 0A. Bytes from an earlier refused call would stand in front of it
        // and break the comparison. The marker needs synchronous mode and no binary conversion, so
        // tests that change either put it back first.
        ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\n"), OPOS_SUCCESS);
        ExpectSent(Transmission("7A 0A"));
    }
};

TEST_F(BarcodePrint, EverySymbologyPrintsByPrintBarCode) {
    for (const BarcodeCase& c : kBarcodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Print(c), OPOS_SUCCESS);
        EXPECT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
        // A left aligned barcode still sends its alignment, 1B 61 30, but nothing after the line
        // feed to undo it. The status request follows directly, without the wrapping that
        // Transmission gives to PrintNormal data.
        ExpectSent("1B 61 30 " + BarcodeHex(c) + " 0A " + kStatusRequestHex);
    }
}

TEST_F(BarcodePrint, EverySymbologyPrintsByEscapeSequence) {
    for (const BarcodeCase& c : kBarcodeCases) {
        SCOPED_TRACE(c.name);
        // ValidateData runs first and is followed by a single ExpectSent, so anything it
        // transmitted itself would show up as extra bytes.
        EXPECT_EQ(m_printer.ValidateData(PTR_S_RECEIPT, Embedded(Description(c))), OPOS_SUCCESS);
        EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, Embedded(Description(c))), OPOS_SUCCESS);
        ExpectSent(Transmission("1B 61 30 " + BarcodeHex(c) + " 0A"));
    }
}

TEST_F(BarcodePrint, CentredAndRightAlignedBarcodesGoBackToTheLeft) {
    ASSERT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"012345678905", PTR_BCS_UPCA, 162, 3,
                                     PTR_BC_CENTER, PTR_BC_TEXT_BELOW),
              OPOS_SUCCESS);
    // The height 162 is A2 and the 0C after 6B 41 counts the twelve digits. 1B 61 31 centres, and
    // because that setting would otherwise hold for later output, 1B 61 30 follows the line feed.
    ExpectSent(
        "1B 61 31 1D 68 A2 1D 77 03 1D 48 01 1D 6B 41 0C 30 31 32 33 34 35 36 37 38 39 30 35 0A "
        "1B 61 30 1B 76");
    ASSERT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, PTR_BC_RIGHT,
                                     PTR_BC_TEXT_NONE),
              OPOS_SUCCESS);
    ExpectSent("1B 61 32 1D 68 0A 1D 77 02 1D 48 00 1D 6B 45 02 41 42 0A 1B 61 30 1B 76");
    // A position: ESC $, and nothing to undo.
    ASSERT_EQ(
        m_printer.PrintBarCode(PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, 300, PTR_BC_TEXT_NONE),
        OPOS_SUCCESS);
    // An alignment of zero or more is a distance in dots, sent low byte first: 300 is 012Ch, hence
    // 2C 01.
    ExpectSent("1B 24 2C 01 1D 68 0A 1D 77 02 1D 48 00 1D 6B 45 02 41 42 0A 1B 76");
}

TEST_F(BarcodePrint, RotateSpecialPrintsTheBarcodeUpsideDown) {
    ASSERT_EQ(Set(PIDXPtr_RotateSpecial, PTR_RP_ROTATE180), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, PTR_BC_LEFT,
                                     PTR_BC_TEXT_NONE),
              OPOS_SUCCESS);
    // Upside-down mode is switched on before the alignment and off again before the line feed, so
    // it encloses the barcode alone.
    ExpectSent("1B 7B 31 1B 61 30 1D 68 0A 1D 77 02 1D 48 00 1D 6B 45 02 41 42 1B 7B 30 0A 1B 76");
}

// The rows start from a request that prints elsewhere in these tests, Code 39 "AB" with height 10
// and width 2, and spoil one aspect of it. Height 256 is one more than the single height byte can
// hold, and width 577 is one dot over the line. In "past the paper edge" width and position are
// each acceptable alone, but 177 + 400 = 577 is again one dot too far.
TEST_F(BarcodePrint, RefusalsReturnTheirCodeAndSendNothing) {
    struct Case {
        const char* what;
        LONG station;
        std::u16string data;
        LONG symbology, height, width, alignment, textPosition;
    } cases[] = {
        {"journal", PTR_S_JOURNAL, u"AB", PTR_BCS_Code39, 10, 2, -1, PTR_BC_TEXT_NONE},
        {"slip", PTR_S_SLIP, u"AB", PTR_BCS_Code39, 10, 2, -1, PTR_BC_TEXT_NONE},
        {"empty data", PTR_S_RECEIPT, u"", PTR_BCS_Code39, 10, 2, -1, PTR_BC_TEXT_NONE},
        {"lowercase Code 39", PTR_S_RECEIPT, u"ab", PTR_BCS_Code39, 10, 2, -1, PTR_BC_TEXT_NONE},
        {"no such symbology", PTR_S_RECEIPT, u"AB", 105, 10, 2, -1, PTR_BC_TEXT_NONE},
        {"text above", PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, -1, PTR_BC_TEXT_ABOVE},
        {"height 0", PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 0, 2, -1, PTR_BC_TEXT_NONE},
        {"height 256", PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 256, 2, -1, PTR_BC_TEXT_NONE},
        {"wider than the paper", PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 577, -1,
         PTR_BC_TEXT_NONE},
        {"past the paper edge", PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 400, 177,
         PTR_BC_TEXT_NONE},
        {"alignment -4", PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, -4, PTR_BC_TEXT_NONE},
    };
    // The marker is printed after each row instead of once at the end, so stray bytes are reported
    // under the name of the row that sent them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_printer.PrintBarCode(c.station, c.data, c.symbology, c.height, c.width,
                                         c.alignment, c.textPosition),
                  OPOS_E_ILLEGAL);
        EXPECT_EQ(m_printer.ResultCode(), OPOS_E_ILLEGAL);
        ExpectNothingSent();
    }
}

// A 00h in GS 1 data would end the barcode early and hand the rest of the data to the printer
// as commands. Binary conversion is how an application's data carries one.
TEST_F(BarcodePrint, DataBarDataWithANulByteIsRefused) {
    // In decimal conversion three digits make one byte: 048 049 000 027 064 is 30 31 00 1B 40.
    // After the 00h the printer would take 1B 40 as its initialise command.
    ASSERT_EQ(Set(PIDX_BinaryConversion, OPOS_BC_DECIMAL), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"048049000027064", PTR_BCS_GS1DATABAR_E, 10, 2,
                                     PTR_BC_LEFT, PTR_BC_TEXT_NONE),
              OPOS_E_ILLEGAL);
    // Conversion is switched off for the marker, whose text is not made of decimal digits.
    ASSERT_EQ(Set(PIDX_BinaryConversion, OPOS_BC_NONE), OPOS_SUCCESS);
    ExpectNothingSent();
    ASSERT_EQ(Set(PIDX_BinaryConversion, OPOS_BC_DECIMAL), OPOS_SUCCESS);
    // The same data without 000 is accepted, which pins the refusal on the zero byte and not on
    // the 1B 40. Those two bytes travel as data, and the 00 after them is the terminator added to
    // the barcode.
    EXPECT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"048049027064", PTR_BCS_GS1DATABAR_E, 10, 2,
                                     PTR_BC_LEFT, PTR_BC_TEXT_NONE),
              OPOS_SUCCESS);
    ExpectSent("1B 61 30 1D 68 0A 1D 77 02 1D 48 00 1D 31 05 02 30 31 1B 40 00 0A 1B 76");
}

TEST_F(BarcodePrint, TwoDimensionalDataBeyondItsLengthFieldIsRefused) {
    // 65535 is FFFFh, the largest count the two length bytes at the end of the head can carry.
    const std::u16string limit(65535, u'q');
    ASSERT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, limit, PTR_BCS_QRCODE, 10, 2, PTR_BC_LEFT,
                                     PTR_BC_TEXT_NONE),
              OPOS_SUCCESS);
    const std::string head = "1B 61 30 1D 68 0A 1D 77 02 1D 48 00 1D 5A 02 1B 5A 00 4D 05 FF FF";
    const std::string sent = SentSinceMark({});
    EXPECT_EQ(sent.substr(0, head.size()), head);
    // Each byte is two hex digits and a space, except that the last has no space: 65560 bytes give
    // 196679 characters. Only the head and this length are compared, not the data bytes
    // themselves.
    EXPECT_EQ(sent.size(), (22 + 65535 + 1 + 2) * 3 - 1);  // the bytes, LF and ESC v
    EXPECT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, limit + u"q", PTR_BCS_QRCODE, 10, 2,
                                     PTR_BC_LEFT, PTR_BC_TEXT_NONE),
              OPOS_E_ILLEGAL);
    ExpectNothingSent();
}

// The arguments are valid throughout, so the access state alone decides the code. After the
// release the printer is both disabled and unclaimed, and the unclaimed state is the one reported.
TEST_F(BarcodePrint, AccessIsCheckedFirst) {
    m_printer.DeviceEnabled(false);
    EXPECT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, PTR_BC_LEFT,
                                     PTR_BC_TEXT_NONE),
              OPOS_E_DISABLED);
    ASSERT_EQ(m_printer.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, u"AB", PTR_BCS_Code39, 10, 2, PTR_BC_LEFT,
                                     PTR_BC_TEXT_NONE),
              OPOS_E_NOTCLAIMED);
    EXPECT_EQ(m_printer.ResultCode(), OPOS_E_NOTCLAIMED);
}

// Each description gets the same verdict from ValidateData and PrintNormal, synchronous or
// not; a refused one sends nothing at all, not even the text around it.
TEST_F(BarcodePrint, RefusedDescriptionsRefuseTheWholeCall) {
    const std::string refused[] = {
        "s104h80w300a-2t-13d400638133393",           // no final e
        "s104h80w300a-2t-13d",                       // no data, not even room for the e
        "s104h80w300a-2d400638133393e",              // no t
        "s104h80w300a-2t-12d400638133393e",          // text above
        "s104h80w300a-2t-13d4006381333x3e",          // a letter in EAN-13
        "s104h80w99999999999a-2t-13d400638133393e",  // a width that saturates
        "s131h80w300a-1t-11d12345678901234e",        // 14 digits of DataBar
        "s105h80w300a-1t-11d123e",                   // no such symbology
    };
    // Zero and one are the two values of AsyncMode. In asynchronous mode the refusal still comes
    // back from the call itself, so a bad description is found before a job is queued.
    for (const bool async : {false, true}) {
        ASSERT_EQ(Set(PIDXPtr_AsyncMode, async), OPOS_SUCCESS);
        for (const std::string& description : refused) {
            SCOPED_TRACE(description);
            // Valid text on both sides shows that the call is judged as a whole: "before" must not
            // be printed ahead of the bad description.
            const std::u16string data = u"before\n" + Embedded(description) + u"after\n";
            EXPECT_EQ(m_printer.ValidateData(PTR_S_RECEIPT, data), OPOS_E_ILLEGAL);
            EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_E_ILLEGAL);
            EXPECT_EQ(m_printer.ResultCode(), OPOS_E_ILLEGAL);
        }
    }
    // The marker has to be a synchronous print. It comes once, after both rounds, so a byte sent
    // by any of the sixteen refused prints would precede it.
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, FALSE), OPOS_SUCCESS);
    ExpectNothingSent();
}

TEST_F(BarcodePrint, AsynchronousBarcodesAreQueuedJobs) {
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    // The row is picked by index, and the name check stops the test if the table is reordered.
    const BarcodeCase& qr = kBarcodeCases[16];
    ASSERT_EQ(std::string(qr.name), "QrCode");
    ASSERT_EQ(Print(qr, PTR_BC_CENTER), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDX_OutputID), 1);
    // The bytes leave on the output thread, so they are compared after the completion event and
    // not straight after the call.
    ASSERT_TRUE(PumpUntilEvent("complete 1"));
    ExpectSent("1B 61 31 " + BarcodeHex(qr) + " 0A 1B 61 30 " + kStatusRequestHex);
    // Position 120 is 78h, sent as 1B 24 78 00. This is the second job of the open printer, hence
    // identifier 2.
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, Embedded(Description(qr, 120))), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntilEvent("complete 2"));
    ExpectSent(Transmission("1B 24 78 00 " + BarcodeHex(qr) + " 0A"));
}

// CapRecBarCode is what ValidateData and asynchronous calls judge ESC|#R by; PrintBarCode and
// synchronous print data do not look at it.
TEST_F(EndToEnd, WithoutTheBarcodeCapabilityOnlyJudgedDataRefusesBarcodes) {
    // Built on EndToEnd because the SetUp of BarcodePrint would already have opened the printer
    // with the capability on.
    OpenRecording("[POSPRINTER]\nCapRecBarCode=0\nRecLineWidth=576\n");
    const BarcodeCase& c = kBarcodeCases[6];
    ASSERT_EQ(std::string(c.name), "Code39");
    const std::u16string data = Embedded(Description(c));
    // The description itself is valid, so the code is OPOS_E_FAILURE; a malformed one gets
    // OPOS_E_ILLEGAL.
    EXPECT_EQ(m_printer.ValidateData(PTR_S_RECEIPT, data), OPOS_E_FAILURE);
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    ExpectSent(Transmission("1B 61 30 " + BarcodeHex(c) + " 0A"));
    EXPECT_EQ(m_printer.PrintBarCode(PTR_S_RECEIPT, Wide(c.data), c.symbology, kCaseHeight, c.width,
                                     PTR_BC_LEFT, c.textPosition),
              OPOS_SUCCESS);
    ExpectSent("1B 61 30 " + BarcodeHex(c) + " 0A " + kStatusRequestHex);
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    // The same data that printed synchronously above is now refused by the call, with no job to
    // wait for.
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_E_FAILURE);
}

}  // namespace
}  // namespace qlpos::test
