// Synchronous print calls through the control object: the exact bytes the printer receives,
// the calls refused before anything is sent, a cover-open reply with its status events, and
// stored images read from their files at OpenService.
#include <filesystem>
#include <fstream>

#include "service/printer/service_object.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

struct PrintCase {
    const char* name;
    bool immediate;
    LONG station;
    LONG characterSet;  // 0: the model's
    std::u16string data;
    LONG result;
    std::string sentHex;  // the data's bytes; empty when nothing may be sent
};

class SyncPrint : public EndToEnd, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(SyncPrint, SendsExactlyTheTranslatedBytesOrNothing) {
    const PrintCase& c = GetParam();
    OpenRecording("[POSPRINTER]\nCharacterSetList=437,850,1252\n");
    if (c.characterSet != 0) {
        ASSERT_EQ(Set(PIDXPtr_CharacterSet, c.characterSet), OPOS_SUCCESS);
        ASSERT_TRUE(m_sim.WaitForBytes(Hex("1B 74 0E"), 10s));
        Mark();
    }
    const LONG rc = c.immediate ? m_printer.PrintImmediate(c.station, c.data)
                                : m_printer.PrintNormal(c.station, c.data);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(m_printer.ResultCode(), c.result);
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);
    // A marker print follows, so that "nothing sent" is seen as bytes, not as a wait.
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\n"), OPOS_SUCCESS);
    const std::string marker = Transmission("7A 0A");
    ExpectSent(c.sentHex.empty() ? marker : Transmission(c.sentHex) + " " + marker);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncPrint,
    ::testing::Values(
        PrintCase{"NormalWithLineFeed", false, PTR_S_RECEIPT, 0, u"abc\n", OPOS_SUCCESS,
                  "61 62 63 0A"},
        PrintCase{"NormalWithoutLineFeed", false, PTR_S_RECEIPT, 0, u"abc", OPOS_E_FAILURE, ""},
        PrintCase{"ImmediateWithLineFeed", true, PTR_S_RECEIPT, 0, u"abc\n", OPOS_SUCCESS,
                  "61 62 63 0A"},
        PrintCase{"ImmediateWithoutLineFeed", true, PTR_S_RECEIPT, 0, u"abc", OPOS_E_FAILURE, ""},
        PrintCase{"CrLfAsLf", false, PTR_S_RECEIPT, 0, u"abc\r\n", OPOS_SUCCESS, "61 62 63 0A"},
        PrintCase{"FeedLines", false, PTR_S_RECEIPT, 0, u"a\x1b|3lF", OPOS_SUCCESS, "61 1B 64 02"},
        PrintCase{"DoubleSizes", false, PTR_S_RECEIPT, 0, u"\x1b|2Ca\x1b|3vCb\n", OPOS_SUCCESS,
                  "1D 21 01 61 1D 21 21 62 0A"},
        PrintCase{"SecondCodePage", false, PTR_S_RECEIPT, 1252, u"\u00e9\u20ac\n", OPOS_SUCCESS,
                  "E9 80 0A"},
        PrintCase{"EmptyData", false, PTR_S_RECEIPT, 0, u"", OPOS_E_ILLEGAL, ""},
        PrintCase{"JournalStation", false, PTR_S_JOURNAL, 0, u"abc\n", OPOS_E_ILLEGAL, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, ClosedDisabledAndUnclaimedPrintersRefuseBeforeSending) {
    // Through the control object a closed printer is refused there; the object itself too.
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"abc\n"), OPOS_E_CLOSED);
    auto* printer = new ServiceObject;
    const CBstr data(u"abc\n");
    EXPECT_EQ(printer->PrintTwoNormal(PTR_S_RECEIPT, data.Get(), data.Get()), OPOS_E_ILLEGAL);
    EXPECT_EQ(printer->PrintNormal(PTR_S_RECEIPT, data.Get()), OPOS_E_NOTCLAIMED);
    printer->Release();

    OpenRecording("");
    m_printer.DeviceEnabled(false);
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"abc\n"), OPOS_E_DISABLED);
    EXPECT_EQ(m_printer.ValidateData(PTR_S_RECEIPT, u"abc"), OPOS_E_DISABLED);
    EXPECT_EQ(m_printer.PrintTwoNormal(PTR_S_RECEIPT, u"a\n", u"b\n"), OPOS_E_ILLEGAL);
    m_printer.DeviceEnabled(true);
    ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", 2, 10s));
    // ValidateData sends nothing and does not ask for the line end.
    EXPECT_EQ(m_printer.ValidateData(PTR_S_RECEIPT, u"abc"), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.ValidateData(PTR_S_RECEIPT, u"\x1b|rvCabc"), OPOS_E_FAILURE);
    Mark();
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\n"), OPOS_SUCCESS);
    ExpectSent(Transmission("7A 0A"));
}

// A reply with the cover open fails the call with its extended code and raises the cover's
// status events; the next reply with it closed raises the other.
TEST_F(EndToEnd, CoverOpenReplyFailsTheSendAndRaisesStatusEvents) {
    OpenRecording("");
    m_sim.SetSensors({.coverOpen = true});
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"abc\n"), OPOS_E_EXTENDED);
    EXPECT_EQ(m_printer.ResultCodeExtended(), OPOS_EPTR_COVER_OPEN);
    EXPECT_EQ(Get(PIDXPtr_CoverOpen), TRUE);
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);
    ASSERT_TRUE(PumpUntilEvent("status " + std::to_string(PTR_SUE_COVER_OPEN)));

    m_sim.SetSensors({});
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"abc\n"), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_CoverOpen), FALSE);
    ASSERT_TRUE(PumpUntilEvent("status " + std::to_string(PTR_SUE_COVER_OK)));
    EXPECT_EQ(Events(), (std::vector<std::string>{"status 11", "status 12"}));
}

// Stored bitmaps and logos are the files in the user's state folder ($XDG_STATE_HOME/qlpos) as
// OpenService found them: ESC|#B, ESC|tL and ESC|bL print those bytes; a slot without a file
// prints only its line feed, and a file removed while the printer was open still prints until
// the next OpenService. Files in the current directory are not the printer's.
TEST_F(EndToEnd, StoredImagesComeFromTheirFilesAtOpen) {
    const TempStateHome state;
    const std::filesystem::path folder = state.ImageFolder();
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "rec3.bin", std::ios::binary) << "B3";
    std::ofstream(folder / "logotop.bin", std::ios::binary) << "TOP";
    std::ofstream(folder / "logobtm.bin", std::ios::binary);  // empty: an empty slot
    TempDir working;
    const CurrentDirectory inWorking(working.Path());
    std::ofstream(working.Path() / "rec4.bin", std::ios::binary) << "B4";

    OpenRecording("");
    const std::u16string data = u"\x1b|3B\x1b|4B\x1b|tL\x1b|bL";
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    ExpectSent(Transmission("42 33 0A 0A 54 4F 50 0A 0A"));
    std::filesystem::remove(folder / "rec3.bin");
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    ExpectSent(Transmission("42 33 0A 0A 54 4F 50 0A 0A"));

    m_printer.Close();
    ASSERT_EQ(m_printer.Open(u"QLP-TEST"), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
    m_printer.DeviceEnabled(true);
    ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", 2, 10s));
    Mark();
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
    ExpectSent(Transmission("0A 0A 54 4F 50 0A 0A"));
}

}  // namespace
}  // namespace qlpos::test
