// CCashDrawerSO over a recording port: the kick and its settings from the entry, the kick
// through another object's open of the port, the property table and its refusals, and
// CheckHealth at every level (the interactive one with and without a dialog backend).
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/comptr.h"
#include "platform/opos/opos.h"
#include "platform/ui/scripted_backend.h"
#include "service/drawer/cash_drawer_so.h"
#include "service/drawer/chk_health_cd_dlg.h"
#include "service/printer/service_object.h"
#include "tests/service/drawer/recording_port.h"
#include "tests/support/held_object.h"

namespace qlpos::test {
namespace {

// What a drawer sends when its entry gives no pin and no times; most tests here compare the port's
// whole record with it.
const Bytes kKickPin2At100 = {0x1B, 0x70, 0x00, 0x32, 0x32};

// Holds one cash drawer object and opens it under the CashDrawer device class. The default name D
// is the entry that WriteDrawer writes when it is given no name.
struct Drawer : Held<CCashDrawerSO> {
    LONG Open(const OLECHAR* name = u"D") { return Held::Open(u"CashDrawer", name); }
    // Opened, claimed and enabled.
    void Ready() {
        // The order is fixed: enabling an unclaimed device ends in OPOS_E_NOTCLAIMED, as the rows
        // of kSetters show.
        ASSERT_EQ(Open(), OPOS_SUCCESS);
        ASSERT_EQ((*this)->ClaimDevice(0), OPOS_SUCCESS);
        (*this)->SetPropertyNumber(PIDX_DeviceEnabled, 1);
        // The setter's outcome is not returned here, so the property is read back to make sure
        // that the device is enabled.
        ASSERT_EQ((*this)->GetPropertyNumber(PIDX_DeviceEnabled), 1);
    }
};

using CashDrawerSO = DrawerFixture;

// The claim below serves only to open the port. Before it the kick is refused, after it the kick
// succeeds although DeviceEnabled was never set.
TEST_F(CashDrawerSO, KickUsesTheEntrysPinAndTimesAndAsksNoClaimOrEnable) {
    struct Case {
        const char* name;
        // Tells a value of 0 from a missing one: with the flag false, a null pointer is passed on
        // and the number beside it is not used.
        bool pinGiven, onGiven, offGiven;
        DWORD pin, on, off;
        // The third byte is 0 for pin value 0 and 1 for the values 1 and 7. The last two are the
        // on and off times halved: 200 ms gives 100, or 0x64, and 50 ms gives 25, or 0x19.
        Bytes sent;
    };
    // Missing values: pin 2 and 100 ms, what the setup utility offers first.
    const Case cases[] = {
        {"AllGiven", true, true, true, 0, 100, 100, kKickPin2At100},
        {"Pin5", true, true, true, 7, 200, 50, {0x1B, 0x70, 0x01, 0x64, 0x19}},
        {"NoneGiven", false, false, false, 0, 0, 0, kKickPin2At100},
        {"OnlyPin", true, false, false, 1, 0, 0, {0x1B, 0x70, 0x01, 0x32, 0x32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an entry of its own name, so values written for an earlier case cannot
        // fill in for missing ones.
        const WString name = Utf8ToWide(c.name);
        WriteDrawer(c.pinGiven ? &c.pin : nullptr, c.onGiven ? &c.on : nullptr,
                    c.offGiven ? &c.off : nullptr, name.c_str());
        Drawer drawer;
        ASSERT_EQ(drawer.Open(name.c_str()), OPOS_SUCCESS);
        EXPECT_EQ(drawer->OpenDrawer(), OPOS_E_ILLEGAL) << "no open connection yet";
        EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
        ASSERT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS);
        EXPECT_EQ(drawer->OpenDrawer(), OPOS_SUCCESS);
        EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
        // Compares the whole record, so neither the refused kick nor the claim may have sent a
        // byte.
        EXPECT_EQ(Shared()->Written(), c.sent);
        EXPECT_EQ(drawer->GetPropertyNumber(PIDXCash_DrawerOpened), 0) << "no drawer status";
        EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
    }
}

// A kick the printer did not take whole did not open the drawer: OpenDrawer and the external
// check health say so instead of reporting success.
TEST_F(CashDrawerSO, KickNotTakenWholeIsAFailure) {
    struct Case {
        const char* name;
        DWORD taken;  // bytes the port takes of each write
        // Expected from OpenDrawer, from the external CheckHealth and from ResultCode after each
        // of them.
        LONG result;
        const char16_t* checkHealthText;
    };
    const Case cases[] = {
        {"AllFive", 5, OPOS_SUCCESS, u"Health Check: Complete Successfully"},
        {"FourOfFive", 4, OPOS_E_FAILURE, u"Health Check: Communication error with code 111"},
        {"None", 0, OPOS_E_FAILURE, u"Health Check: Communication error with code 111"},
    };
    WriteDrawer(nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawer drawer;
        drawer.Ready();
        // Set once the drawer is ready, so the limit covers both kicks below: the one from
        // OpenDrawer and the one from CheckHealth.
        Shared()->TakeAtMost(c.taken);
        // The kick is five bytes long, so with a limit of 4 it is one byte short, and that counts
        // the same as none taken.
        EXPECT_EQ(drawer->OpenDrawer(), c.result);
        EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), c.result);
        EXPECT_EQ(drawer->CheckHealth(OPOS_CH_EXTERNAL), c.result);
        EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), c.result);
        // The 111 in the failure text is the value of OPOS_E_FAILURE, the same code that
        // CheckHealth returned.
        EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), c.checkHealthText);
        EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
    }
}

TEST_F(CashDrawerSO, KicksThroughThePrintersOpenWhileItselfUnclaimed) {
    WriteDrawer(nullptr, nullptr, nullptr);
    // Printer and drawer are separate objects that share one port; only the printer claims it in
    // this test.
    Held<ServiceObject> printer;
    Drawer drawer;
    ASSERT_EQ(printer.Open(u"POSPrinter", u"P"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    ASSERT_EQ(printer->ClaimDevice(0), OPOS_SUCCESS);
    // Remembers how much the port had recorded by now, so that only bytes sent after this point
    // are compared with the kick.
    const size_t before = Shared()->Written().size();

    EXPECT_EQ(drawer->OpenDrawer(), OPOS_SUCCESS);
    const Bytes written = Shared()->Written();
    EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(before), written.end()),
              kKickPin2At100);

    // A release without a claim gives back no open: the printer's stays.
    EXPECT_EQ(drawer->ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->OpenCount(), 1u);
    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
}

TEST_F(CashDrawerSO, ClaimOnAPortThatWillNotOpenTimesOutWithoutAnOpenLeft) {
    // Set before the drawer is opened and claimed, so that every attempt to open the port fails.
    m_opens = false;
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer drawer;
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    // 2500 ms is no whole number of seconds, and the begun third second still gets its retry: 1 +
    // 3 = 4 attempts.
    EXPECT_EQ(drawer->ClaimDevice(2500), OPOS_E_TIMEOUT);
    EXPECT_EQ(Shared()->OpenAttempts(), 4) << "one attempt and three retries a second apart";
    // A wait of -5 is refused before the port is touched, which is why the number of attempts
    // stays at 4.
    EXPECT_EQ(drawer->ClaimDevice(-5), OPOS_E_ILLEGAL);
    EXPECT_EQ(Shared()->OpenAttempts(), 4);
    // A claim that timed out leaves the device unclaimed, and with no open connection the kick is
    // refused as it was before any claim.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_Claimed), 0);
    EXPECT_EQ(drawer->OpenDrawer(), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
}

TEST_F(CashDrawerSO, PropertiesAfterOpenService) {
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer drawer;
    // State can be read before the service is opened, and again after it is closed at the end of
    // this test.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_State), OPOS_S_CLOSED);
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    // The last two rows are a printer property and an unknown index: both read as 0, so a number
    // alone does not tell an unknown index from a real zero. Version 1013001 is 1.13.1, with three
    // digits each for the last two parts.
    const std::pair<LONG, LONG> numbers[] = {
        {PIDX_Claimed, 0},
        {PIDX_DeviceEnabled, 0},
        {PIDX_FreezeEvents, 0},
        {PIDX_ResultCode, 0},
        {PIDX_ServiceObjectVersion, 1013001},
        {PIDX_State, OPOS_S_IDLE},
        {PIDX_PowerNotify, OPOS_PN_DISABLED},
        {PIDX_PowerState, OPOS_PS_UNKNOWN},
        {PIDX_CapPowerReporting, 0},
        {PIDX_CapStatisticsReporting, 0},
        {PIDX_CapUpdateFirmware, 0},
        {PIDXCash_DrawerOpened, 0},
        {PIDXCash_CapStatus, 0},
        {PIDXCash_CapStatusMultiDrawerDetect, 0},
        {PIDXPtr_RecLineChars, 0},
        {12345, 0},
    };
    for (const auto& [index, value] : numbers)
        EXPECT_EQ(drawer->GetPropertyNumber(index), value) << index;
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), u"");
    EXPECT_EQ(drawer->GetPropertyString(PIDX_DeviceDescription), u"Standard Cash Drawer");
    EXPECT_EQ(drawer->GetPropertyString(PIDX_DeviceName), u"QLStdCD");
    // Only checked for not being empty, so the wording may change without breaking this test.
    EXPECT_NE(drawer->GetPropertyString(PIDX_ServiceObjectDescription), u"");
    // Unlike numbers, an unknown string index has a visible answer of its own.
    EXPECT_EQ(drawer->GetPropertyString(1000099), u"[Error]");
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_State), OPOS_S_CLOSED);
}

TEST_F(CashDrawerSO, OpenServiceFailures) {
    Drawer missing;
    EXPECT_EQ(missing.Open(u"Nobody"), OPOS_E_NOEXIST);
    // The reason for a failed open stays readable on the object, although the service never
    // opened.
    EXPECT_EQ(missing->GetPropertyNumber(PIDX_ResultCode), OPOS_E_NOEXIST);

    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\CashDrawer\\X"),
              ERROR_SUCCESS);
    // This entry does exist, but the printer it names has none, and that gives the same result as
    // a missing drawer entry.
    key.SetStringValue(u"ConnPrinter", u"Gone");
    Drawer orphan;
    EXPECT_EQ(orphan.Open(u"X"), OPOS_E_NOEXIST);
    EXPECT_EQ(orphan->GetPropertyNumber(PIDX_State), OPOS_S_CLOSED);

    CRegKey printer;
    ASSERT_EQ(
        printer.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\P"),
        ERROR_SUCCESS);
    // Drawer and printer entries are both found this time. The Interface value is what is refused,
    // hence OPOS_E_NOSERVICE instead of OPOS_E_NOEXIST.
    printer.SetDWORDValue(u"Interface", 3);
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer unsupported;
    EXPECT_EQ(unsupported.Open(), OPOS_E_NOSERVICE);
    // None of the three failed opens may leave a shared port behind.
    EXPECT_EQ(g_pSharedPort.load(), nullptr);
}

// What each setter answers in each access state: ResultCode after the call, and the value
// read back.
struct SetterCase {
    const char* name;
    int access;  // 0 open, 1 claimed, 2 enabled
    LONG index;
    // The value handed to the setter; what is stored can differ, as FreezeEnabled sets 5 and reads
    // back 1.
    LONG number;
    LONG result;
    LONG readBack;  // PIDX value afterwards; -1: not checked
};

// The rows pin down the order of the checks. FreezeEvents asks for the claim first and then for
// the enable; a read-only property answers OPOS_E_NOTCLAIMED while unclaimed and OPOS_E_ILLEGAL
// once enabled. PowerNotify asks for no claim: 0 is accepted on a merely opened device, but even 0
// is refused while enabled.
const SetterCase kSetters[] = {
    {"EnableUnclaimed", 0, PIDX_DeviceEnabled, 1, OPOS_E_NOTCLAIMED, 0},
    {"EnableClaimed", 1, PIDX_DeviceEnabled, 1, OPOS_SUCCESS, 1},
    {"DisableEnabled", 2, PIDX_DeviceEnabled, 0, OPOS_SUCCESS, 0},
    {"FreezeUnclaimed", 0, PIDX_FreezeEvents, 1, OPOS_E_NOTCLAIMED, 0},
    {"FreezeDisabled", 1, PIDX_FreezeEvents, 1, OPOS_E_DISABLED, 0},
    {"FreezeEnabled", 2, PIDX_FreezeEvents, 5, OPOS_SUCCESS, 1},
    {"PowerNotifyOnWithoutReporting", 0, PIDX_PowerNotify, 1, OPOS_E_ILLEGAL, 0},
    {"PowerNotifyOff", 0, PIDX_PowerNotify, 0, OPOS_SUCCESS, 0},
    {"PowerNotifyOther", 1, PIDX_PowerNotify, 2, OPOS_E_ILLEGAL, 0},
    {"PowerNotifyWhileEnabled", 2, PIDX_PowerNotify, 0, OPOS_E_ILLEGAL, 0},
    {"VersionEnabled", 2, PIDX_ServiceObjectVersion, 1, OPOS_E_ILLEGAL, 1013001},
    {"DrawerOpenedEnabled", 2, PIDXCash_DrawerOpened, 1, OPOS_E_ILLEGAL, 0},
    {"VersionUnclaimed", 0, PIDX_ServiceObjectVersion, 1, OPOS_E_NOTCLAIMED, 1013001},
};

// Joins the drawer fixture with the parameter interface that TEST_P needs, so each row of kSetters
// runs as a test with a fresh fixture.
class DrawerSetters : public DrawerFixture, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(DrawerSetters, AnswerByAccessState) {
    const SetterCase& c = GetParam();
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer drawer;
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    // The steps add up: access 2 passes through both conditions, because a device must be claimed
    // before it can be enabled.
    if (c.access >= 1) {
        ASSERT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS);
    }
    if (c.access >= 2)
        drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    drawer->SetPropertyNumber(c.index, c.number);
    // Read before the string setter further down, which puts a result of its own into ResultCode.
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), c.result);
    if (c.readBack >= 0) {
        EXPECT_EQ(drawer->GetPropertyNumber(c.index), c.readBack);
    }

    // No string is writable; the access check, in the state the setter left, comes first.
    const bool claimed = drawer->GetPropertyNumber(PIDX_Claimed) != 0;
    // Both flags are read from the object and not taken from c.access, because the setter may have
    // changed them. EnableClaimed starts at 1 and ends enabled, so the string gets OPOS_E_ILLEGAL;
    // DisableEnabled starts at 2 and ends disabled, so it gets OPOS_E_DISABLED.
    const bool enabled = drawer->GetPropertyNumber(PIDX_DeviceEnabled) != 0;
    const LONG stringResult = !claimed   ? OPOS_E_NOTCLAIMED
                              : !enabled ? OPOS_E_DISABLED
                                         : OPOS_E_ILLEGAL;
    CBstr text(u"x");
    drawer->SetPropertyString(PIDX_CheckHealthText, text.Get());
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), stringResult);
    // The refused write must leave the text as it was, still empty after opening.
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), u"");
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
}

// Names each test after its row. GoogleTest accepts only letters, digits and underscores here and
// wants every name to be unique, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Setters, DrawerSetters, ::testing::ValuesIn(kSetters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CashDrawerSO, FreezeEventsTakesOnlyTrueValuesAndLeavesResultCode) {
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer drawer;
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    // Refused for want of an open port, which leaves a code in ResultCode that a successful call
    // would overwrite if it touched the property.
    drawer->OpenDrawer();  // ResultCode 106
    // Only 1 and -1 freeze. The order matters: 2 and 0 each follow a frozen state, so they must
    // actively clear it and not just leave it alone.
    const std::pair<VARIANT_BOOL, LONG> cases[] = {{1, 1}, {2, 0}, {-1, 1}, {0, 0}, {-2, 0}};
    for (const auto& [freeze, frozen] : cases) {
        // Succeeds on a device that is only open, whereas setting PIDX_FreezeEvents as a property
        // asks for claim and enable.
        EXPECT_EQ(drawer->COFreezeEvents(freeze), OPOS_SUCCESS);
        EXPECT_EQ(drawer->GetPropertyNumber(PIDX_FreezeEvents), frozen) << freeze;
    }
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
}

TEST_F(CashDrawerSO, StubsAreRefused) {
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer drawer;
    // Fully enabled, so that the refusals below cannot come from a missing claim or enable.
    drawer.Ready();
    // The 7 is a marker: a refused DirectIO must leave both the number and the string pointer
    // untouched.
    LONG data = 7;
    BSTR text = nullptr;
    EXPECT_EQ(drawer->DirectIO(1, &data, &text), OPOS_E_ILLEGAL);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(drawer->WaitForDrawerClose(100, 800, 50, 10), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->RetrieveStatistics(&text), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->UpdateFirmware(nullptr), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    EXPECT_TRUE(Shared()->Written().empty()) << "nothing is sent, nothing beeps";
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
}

TEST_F(CashDrawerSO, CheckHealthByLevel) {
    WriteDrawer(nullptr, nullptr, nullptr);
    Drawer drawer;
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    // The claim is checked before the enable, so the two refusals appear one after the other as
    // the device moves through its states.
    EXPECT_EQ(drawer->CheckHealth(OPOS_CH_INTERNAL), OPOS_E_NOTCLAIMED);
    ASSERT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS);
    EXPECT_EQ(drawer->CheckHealth(OPOS_CH_EXTERNAL), OPOS_E_DISABLED);
    drawer->SetPropertyNumber(PIDX_DeviceEnabled, 1);
    EXPECT_TRUE(Shared()->Written().empty());

    // The internal level succeeds without sending a byte and leaves the text empty; the external
    // level below is the one that kicks.
    EXPECT_EQ(drawer->CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), u"");
    EXPECT_TRUE(Shared()->Written().empty());

    EXPECT_EQ(drawer->CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText),
              u"Health Check: Complete Successfully");
    EXPECT_EQ(Shared()->Written(), kKickPin2At100);

    // The levels are 1 to 3, so 4 is the first value past them. The refusal also replaces the
    // success text of the call before.
    EXPECT_EQ(drawer->CheckHealth(4), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_ILLEGAL);
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText),
              u"Health Check: Not Supported Level");

    // With nobody to look at it no dialog is shown: a failure, never a success.
    ASSERT_EQ(GetDialogBackend(), nullptr);
    EXPECT_EQ(drawer->CheckHealth(OPOS_CH_INTERACTIVE), OPOS_E_FAILURE);
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText),
              u"Health Check: The check health dialog cannot be shown");
    // Still the single kick of the external check: neither the unknown level nor the dialog that
    // could not be shown has sent another.
    EXPECT_EQ(Shared()->Written(), kKickPin2At100);
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
}

TEST_F(CashDrawerSO, InteractiveCheckHealthShowsTheDrawerAndKicksOnRequest) {
    const DWORD pin = 1, on = 1000, off = 20;
    WriteDrawer(&pin, &on, &off);
    Drawer drawer;
    drawer.Ready();
    CScriptedDialogBackend backend;
    // Puts the scripted backend in place for this scope only. It is declared after the backend, so
    // it is destroyed first and never refers to a dead one.
    CScopedDialogBackend installed(&backend);
    // Has to be set up before CheckHealth is called, because the dialog runs, and the script with
    // it, inside that call.
    backend.Expect(IDD_CHKHEALTH_CD, [&](CDialogDriver& user) {
        EXPECT_EQ(user.Dialog().Template().caption, u"Cash Drawer Check Health");
        EXPECT_EQ(user.Text(IDC_CD_DEVICE_NAME), u"Device Name : Standard Cash Drawer");
        EXPECT_EQ(user.Text(IDC_CD_CONN_PRINTER), u"Connected Printer : P");
        EXPECT_EQ(user.Text(IDC_CD_SERVICE_OBJECT),
                  u"Service Object : " + drawer->GetPropertyString(PIDX_ServiceObjectDescription));
        EXPECT_EQ(user.Text(IDC_CD_SO_VERSION), u"Service Object Version : 1.13.1");
        // Showing the dialog must not move the drawer; only the button does.
        EXPECT_TRUE(Shared()->Written().empty());
        // The button leaves the dialog open, so it can be pressed twice and each click sends one
        // kick.
        EXPECT_TRUE(user.Click(IDC_CD_OPEN_DRAWER));
        EXPECT_TRUE(user.Click(IDC_CD_OPEN_DRAWER));
        EXPECT_TRUE(user.Click(IDOK));
    });
    EXPECT_EQ(drawer->CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    // Half of 1000 ms would be 500, which does not fit in a byte, so the on time is held at 255,
    // or 0xFF. Half of 20 ms is 10, or 0x0A.
    const Bytes kick = {0x1B, 0x70, 0x01, 0xFF, 0x0A};
    Bytes twice = kick;
    twice.insert(twice.end(), kick.begin(), kick.end());
    EXPECT_EQ(Shared()->Written(), twice);
    ASSERT_EQ(backend.Dialogs().size(), 1u);
    EXPECT_EQ(backend.Dialogs()[0].result, IDOK);
    // As at the internal level, an interactive check that succeeds leaves the text empty.
    EXPECT_EQ(drawer->GetPropertyString(PIDX_CheckHealthText), u"");
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
}

TEST(ChkHealthCDDlg, OpenCashDrawerDoesNothingWithoutAnOpenPort) {
    CScriptedDialogBackend backend;
    CScopedDialogBackend installed(&backend);
    CRecordingPort closed(true);
    // The casts give both list elements the type CPort*; a bare nullptr beside a pointer to the
    // derived class would leave the loop no common type to deduce.
    for (CPort* port : {static_cast<CPort*>(nullptr), static_cast<CPort*>(&closed)}) {
        CChkHealthCDDlg dialog({0, 100, 100}, port);
        // One expectation is queued in each round, as each round shows one dialog.
        backend.Expect(IDD_CHKHEALTH_CD, [](CDialogDriver& user) {
            EXPECT_TRUE(user.Click(IDC_CD_OPEN_DRAWER));
            // With no usable port the click neither ends the dialog nor sends anything; OK still
            // closes it normally.
            EXPECT_FALSE(user.Ended());
            EXPECT_TRUE(user.Click(IDOK));
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_TRUE(closed.Written().empty());
}

}  // namespace
}  // namespace qlpos::test
