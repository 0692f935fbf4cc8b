// The MSR service object through its control object: the property table and its setters'
// rules, the reader type from the entry, CheckHealth at every level (the interactive one
// through the scripted dialog backend), and the printer's status beside card reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/scripted_backend.h"
#include "service/msr/chk_health_msr_dlg.h"
#include "tests/service/msr/msr_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

using MsrService = MsrOnVirtualPrinter;

// Drives the card reader's service object through m_msr in its different states (opened, claimed,
// enabled, released) and checks results, properties and the bytes the virtual printer received.
// Setters report through ResultCode, so a check sets a value, reads ResultCode, then reads the
// property to see what a refusal left in place. A card that has been read ends the armed state, so
// a second swipe needs arming again. The health dialog is played by a script that has to be
// registered before CheckHealth opens it.
TEST_P(MsrService, PropertiesAfterOpen) {
    ASSERT_EQ(m_msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    struct Number {
        opos::Long index;
        opos::Long value;
    };
    // ServiceObjectVersion packs its parts by thousands: 1013002 is 1, 013 and 002, shown in the
    // health dialog as 1.13.2. The last row is an unknown index: a number reads as 0 there, while
    // an unknown text index reads [Error] below.
    const Number numbers[] = {
        {PIDX_ServiceObjectVersion, 1013002},
        {PIDX_State, OPOS_S_IDLE},
        {PIDX_PowerState, OPOS_PS_UNKNOWN},
        {PIDXMsr_DecodeData, 1},
        {PIDXMsr_ParseDecodeData, 1},
        {PIDXMsr_TracksToRead, 7},
        {PIDXMsr_ErrorReportingType, 0},
        {PIDXMsr_DataEncryptionAlgorithm, MSR_DE_NONE},
        {PIDXMsr_CapISO, 1},
        {PIDXMsr_CapDataEncryption, MSR_DE_NONE},
        {PIDXMsr_CapTransmitSentinels, 0},
        {PIDX_DataCount, 0},
        {PIDX_DataEventEnabled, 0},
        {PIDX_AutoDisable, 0},
        {12345, 0},
    };
    for (const Number& n : numbers)
        EXPECT_EQ(m_msr.GetPropertyNumber(n.index), n.value) << n.index;
    EXPECT_EQ(m_msr.GetPropertyString(PIDX_DeviceDescription), u"Quorel Systems Printer MSR");
    EXPECT_EQ(m_msr.GetPropertyString(PIDX_DeviceName), u"QLP MSR");
    EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_CardTypeList), u"BANK");
    EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_WriteCardType), u"BANK");
    EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_Track4Data), u"");
    EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_AccountNumber), u"");
    EXPECT_EQ(m_msr.GetPropertyString(PIDX_CheckHealthText), u"");
    EXPECT_EQ(m_msr.GetPropertyString(1009999), u"[Error]");
}

TEST_P(MsrService, SettersKeepTheirRules) {
    struct Case {
        const char* name;
        opos::Long index;
        opos::Long number;
        opos::Long result;
        opos::Long after;  // what the property reads afterwards
    };
    // Rows run in order on one device, so the after column can rest on an earlier row:
    // ErrorReportingType 2 is refused and still reads the 1 set just before it. DecodeData 5 and
    // AutoDisable 9 are accepted but read back as 1.
    const Case cases[] = {
        {"TracksToReadTooHigh", PIDXMsr_TracksToRead, 16, OPOS_E_ILLEGAL, 7},
        {"TracksToReadZero", PIDXMsr_TracksToRead, 0, OPOS_E_ILLEGAL, 7},
        {"TracksToReadWithTrack4", PIDXMsr_TracksToRead, 15, OPOS_SUCCESS, 15},
        {"DecodeDataOff", PIDXMsr_DecodeData, 0, OPOS_E_ILLEGAL, 1},
        {"DecodeDataAnyOtherIsOne", PIDXMsr_DecodeData, 5, OPOS_SUCCESS, 1},
        {"ParseDecodeDataOff", PIDXMsr_ParseDecodeData, 0, OPOS_SUCCESS, 0},
        {"ParseDecodeDataOn", PIDXMsr_ParseDecodeData, 1, OPOS_SUCCESS, 1},
        {"ErrorReportingTypeTrack", PIDXMsr_ErrorReportingType, 1, OPOS_SUCCESS, 1},
        {"ErrorReportingTypeTwo", PIDXMsr_ErrorReportingType, 2, OPOS_E_ILLEGAL, 1},
        {"TransmitSentinels", PIDXMsr_TransmitSentinels, 1, OPOS_E_ILLEGAL, 0},
        {"TracksToWrite", PIDXMsr_TracksToWrite, 1, OPOS_E_ILLEGAL, 0},
        {"EncryptionWhileEnabled", PIDXMsr_DataEncryptionAlgorithm, 1, OPOS_E_ILLEGAL, 1},
        {"BinaryConversionThree", PIDX_BinaryConversion, 3, OPOS_E_ILLEGAL, 0},
        {"BinaryConversionTwo", PIDX_BinaryConversion, 2, OPOS_SUCCESS, 2},
        {"AutoDisable", PIDX_AutoDisable, 9, OPOS_SUCCESS, 1},
        {"PowerNotifyWhileEnabled", PIDX_PowerNotify, 0, OPOS_E_ILLEGAL, 0},
        {"DataCountReadOnly", PIDX_DataCount, 3, OPOS_E_ILLEGAL, 0},
        {"StateReadOnly", PIDX_State, 4, OPOS_E_ILLEGAL, OPOS_S_IDLE},
    };
    // Claimed and enabled, since the rows for encryption and PowerNotify expect the refusal of an
    // enabled device.
    OpenMsr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msr.SetPropertyNumber(c.index, c.number);
        EXPECT_EQ(m_msr.ResultCode(), c.result);
        EXPECT_EQ(m_msr.GetPropertyNumber(c.index), c.after);
    }

    const struct {
        const char16_t* text;
        opos::Long result;
        const char16_t* after;
    } cardTypes[] = {
        {u"aamva", OPOS_SUCCESS, u"aamva"},
        {u"ISO", OPOS_E_ILLEGAL, u"aamva"},
        {u"_OWN", OPOS_SUCCESS, u"_OWN"},
        {u"Bank", OPOS_SUCCESS, u"Bank"},
    };
    // Accepted text keeps the caller's case: aamva and Bank read back as written. ISO is refused
    // and leaves aamva in place, while the name with a leading underscore passes.
    for (const auto& c : cardTypes) {
        m_msr.SetPropertyString(PIDXMsr_WriteCardType, c.text);
        EXPECT_EQ(m_msr.ResultCode(), c.result);
        EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_WriteCardType), c.after);
    }
    m_msr.SetPropertyString(PIDX_CheckHealthText, u"x");
    EXPECT_EQ(m_msr.ResultCode(), OPOS_E_ILLEGAL);

    // Without a claim: DataEventEnabled is set all the same; the rest is refused.
    EXPECT_EQ(m_msr.ReleaseDevice(), OPOS_SUCCESS);
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    EXPECT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DataEventEnabled), 1);
    m_msr.DeviceEnabled(true);
    EXPECT_EQ(m_msr.ResultCode(), OPOS_E_NOTCLAIMED);
    m_msr.SetPropertyNumber(PIDXMsr_TracksToRead, 3);
    EXPECT_EQ(m_msr.ResultCode(), OPOS_E_NOTCLAIMED);
    // The answer here is OPOS_E_ILLEGAL, unlike the OPOS_E_NOTCLAIMED that TracksToRead gets in
    // the same state, so a caller cannot expect one code from all unclaimed setters.
    m_msr.SetPropertyNumber(PIDXMsr_DataEncryptionAlgorithm, 1);
    EXPECT_EQ(m_msr.ResultCode(), OPOS_E_ILLEGAL) << "only while claimed";
    EXPECT_EQ(m_msr.ReleaseDevice(), OPOS_E_NOTCLAIMED) << "ClearInput's answer";
}

TEST_P(MsrService, TwoTrackReaderArmsByItsOwnTable) {
    {
        // Written before Open, and in a block of its own so that the key is closed by then.
        // DeviceTrack 1 selects the two-track table.
        CRegKey msr = DeviceEntry(u"MSR", u"QL-80_MSR", u"QLPOSPrinter.MsrSO");
        msr.SetDWORDValue(u"DeviceTrack", 1);
    }
    // Opened without enabling, so that the byte count below is taken before the first arm command
    // goes out.
    OpenMsr(false);
    const size_t before = m_sim.Received().size();
    m_msr.DeviceEnabled(true);
    // TracksToRead is still 7, which the two-track reader answers with 'E', where the three-track
    // one would use 'F'.
    ASSERT_TRUE(m_sim.WaitForBytes("\x1bME", 10s)) << "tracks 2 and 3";
    // Changing TracksToRead while enabled sends nothing by itself. Turning off sends one 0x04;
    // turning on with 1 sends no byte, since this reader has no track 1.
    m_msr.SetPropertyNumber(PIDXMsr_TracksToRead, 1);
    m_msr.DeviceEnabled(false);
    m_msr.DeviceEnabled(true);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDX_DeviceEnabled), 1) << "enabled, with nothing sent";
    // 4 would arm with 'D' at the next enable, but none follows. Turning off sends its 0x04 even
    // though nothing was armed this time, which completes the five bytes compared below.
    m_msr.SetPropertyNumber(PIDXMsr_TracksToRead, 4);
    m_msr.DeviceEnabled(false);
    ASSERT_TRUE(m_sim.WaitForCommands("msr-disarm", 2, 10s));
    const std::vector<BYTE> all = m_sim.Received();
    EXPECT_EQ(std::vector<BYTE>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (std::vector<BYTE>{0x1B, 'M', 'E', 0x04, 0x04}));
}

TEST_P(MsrService, CheckHealthLevels) {
    OpenMsr();
    EXPECT_EQ(m_msr.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    EXPECT_EQ(m_msr.CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    EXPECT_EQ(m_msr.CheckHealthText(), u"");
    // 7 is none of the three levels: the call is refused and leaves its reason in CheckHealthText,
    // which the passed checks left empty.
    EXPECT_EQ(m_msr.CheckHealth(7), OPOS_E_ILLEGAL);
    EXPECT_EQ(m_msr.CheckHealthText(), u"Health Check: Not Supported Level");
    // With nobody to look at it no dialog is shown: a failure that says so, never a success.
    ASSERT_EQ(GetDialogBackend(), nullptr);
    EXPECT_EQ(m_msr.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_E_FAILURE);
    EXPECT_EQ(m_msr.CheckHealthText(), u"Health Check: The check health dialog cannot be shown");
    m_msr.DeviceEnabled(false);
    EXPECT_EQ(m_msr.CheckHealth(OPOS_CH_INTERNAL), OPOS_E_DISABLED);
}

TEST_P(MsrService, InteractiveCheckHealthArmsAndShowsTheCard) {
    Handle();
    OpenMsr();
    // The dialog has to show its cards although the application has data events switched off.
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 0);
    CScriptedDialogBackend backend;
    CScopedDialogBackend installed(&backend);
    // The script runs while CheckHealth below is showing the dialog, so the locals it captures by
    // reference are still alive.
    backend.Expect(IDD_CHKHEALTH_MSR, [&](CDialogDriver& user) {
        EXPECT_EQ(user.Dialog().Template().caption, u"MSR Check Health");
        EXPECT_EQ(user.Text(IDC_MSR_DEVICE_NAME), u"Device Name : Quorel Systems Printer MSR");
        EXPECT_EQ(user.Text(IDC_MSR_SO_VERSION), u"Service Object Version : 1.13.2");
        EXPECT_EQ(user.Text(IDC_MSR_SERVICE_OBJECT),
                  u"Service Object : " + m_msr.GetPropertyString(PIDX_ServiceObjectDescription));
        // The dialog works by track, whatever the application chose; MSR_ERT_CARD has to be back
        // once CheckHealth returns.
        EXPECT_EQ(m_msr.GetPropertyNumber(PIDXMsr_ErrorReportingType), MSR_ERT_TRACK);
        // The reader was armed by the enable; the card's tracks show.
        EXPECT_TRUE(user.WaitUntil([&] { return m_sim.MsrArmed(); }, 10s));
        EXPECT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
        EXPECT_TRUE(user.WaitUntil([&] { return !user.Text(IDC_MSR_TRACK1).empty(); }, 10s));
        EXPECT_EQ(user.TextUtf8(IDC_MSR_TRACK1), kTrack1);
        EXPECT_EQ(user.TextUtf8(IDC_MSR_TRACK2), kTrack2);
        EXPECT_EQ(user.TextUtf8(IDC_MSR_TRACK3), kTrack3);
        // "Set MSR Mode" empties the boxes and arms again.
        EXPECT_TRUE(user.Click(IDC_MSR_SET_MODE));
        // The later wait for non-empty text can tell a new card from the old one only if the boxes
        // are emptied here.
        EXPECT_EQ(user.TextUtf8(IDC_MSR_TRACK1), "");
        EXPECT_TRUE(user.WaitUntil([&] { return m_sim.MsrArmed(); }, 10s));
        EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_Track1Data), u"") << "the card was cleared";
        EXPECT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
        EXPECT_TRUE(user.WaitUntil([&] { return !user.Text(IDC_MSR_TRACK2).empty(); }, 10s));
        EXPECT_EQ(user.TextUtf8(IDC_MSR_TRACK2), kTrack2);
        EXPECT_TRUE(user.Click(IDOK));
    });
    EXPECT_EQ(m_msr.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    ASSERT_EQ(backend.Dialogs().size(), 1u);
    EXPECT_TRUE(backend.Dialogs()[0].scripted);
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDXMsr_ErrorReportingType), MSR_ERT_CARD) << "restored";
    EXPECT_EQ(m_msr.CheckHealthText(), u"");
}

TEST_P(MsrService, PrinterStatusStaysRightAroundSwipes) {
    // Card digits are 0x30 to 0x39: status bytes to a printer that read them.
    opos::POSPrinter printer;
    auto events = std::make_shared<EventLog>();
    OpenAsyncPrinterAndMsr(printer, events);

    const std::string digits(76, '3');  // cover open and paper empty, if read as status
    // Both texts have their track's full width: B plus 75 digits is 76 for track 1, and 76 plus 28
    // is 104 for track 3.
    ASSERT_TRUE(m_sim.Swipe("B" + digits.substr(1), kTrack2, digits + digits.substr(0, 28)));
    ASSERT_TRUE(PumpUntilEvents(1));
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, u"after the card\n"), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntil([&] { return events->Has("complete 1"); }));
    EXPECT_EQ(printer.GetPropertyNumber(PIDXPtr_CoverOpen), 0);
    EXPECT_EQ(printer.GetPropertyNumber(PIDXPtr_RecEmpty), 0);
    // rfind at position 0 matches only at the start, so this rejects the entries that begin with
    // "status".
    for (const std::string& entry : events->Entries())
        EXPECT_EQ(entry.rfind("status", 0), std::string::npos) << entry;

    // A swipe and a print crossing: both arrive.
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    Arm();
    ASSERT_TRUE(m_sim.SwipeInPieces(kTrack1, kTrack2, kTrack3, 4, 5ms));
    EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, u"during the card\n"), OPOS_SUCCESS);
    // Either may finish first, so one wait covers both.
    ASSERT_TRUE(PumpUntil([&] { return events->Has("complete 2") && m_recorder->Count() == 2; }));
    EXPECT_EQ(m_recorder->Events()[1].a, 0x0068254C);
    EXPECT_EQ(printer.GetPropertyNumber(PIDXPtr_CoverOpen), 0);
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
}

// The transports' own part is card reading's; the object's rules need one.
INSTANTIATE_TEST_SUITE_P(Transports, MsrService, ::testing::Values(TcpTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
