// The application learns when its printer went away and when it came back: a TCP/IP printer
// whose model reports power is switched off and on again while its printer, cash drawer and
// card reader are enabled with PowerNotify on, and a printer that stops answering its status
// requests goes offline until it answers again. Each device's PowerState follows, and each
// change comes as one StatusUpdateEvent; without PowerNotify or the model's capability nothing
// changes from a device that reports no power.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/service_object.h"
#include "platform/opos/opos.h"
#include "service/drawer/cash_drawer_so.h"
#include "service/msr/msr_so.h"
#include "service/ports/lan.h"
#include "service/printer/service_object.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/integration/printer_return.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/held_object.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

// The power events among a device's events ("status 2001" ...).
std::vector<std::string> PowerEvents(const EventLog& log) {
    std::vector<std::string> power;
    for (const std::string& entry : log.Entries()) {
        if (entry.rfind("status 200", 0) == 0)
            power.push_back(entry);
    }
    return power;
}

std::string Status(LONG value) {
    return "status " + std::to_string(value);
}

class PowerOfThreeDevices : public ::testing::Test {
  protected:
    // The model file with the capability, the devices on the virtual printer, claimed; the
    // application's handlers record each device's events.
    // pollMs: the printer entry's StatusPollTime (0: none, nothing is asked while idle).
    void Open(LONG capability, DWORD pollMs = 0) {
        std::ofstream(m_folder.Path() / "QLP-POWER.ini", std::ios::binary)
            << "[COMMON]\nCapPowerReporting=" << capability << "\n";
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(TcpTransport().start(*m_sim, printer, m_folder)) << m_sim->LastError();
        printer.SetStringValue(u"IniPath",
                               (Utf8ToWide(m_folder.Path().string()) + u"\\QLP-POWER.ini").c_str());
        if (pollMs != 0)
            printer.SetDWORDValue(u"StatusPollTime", pollMs);
        m_tcpPort = m_sim->TcpPort();
        WriteDrawerEntry();
        WriteMsrEntry();

        m_printer.SetEvents(*RecordingEvents(m_printerEvents));
        m_drawer.SetEvents(*RecordingEvents(m_drawerEvents));
        opos::Events card = *RecordingEvents(m_msrEvents);
        card.DataEvent = [log = m_msrEvents](opos::Long) { log->Add("data"); };
        m_msr.SetEvents(card);

        ASSERT_EQ(opos::OpenServiceObject(m_printer, m_printerSO.Get(), u"QL-80"), OPOS_SUCCESS);
        ASSERT_EQ(opos::OpenServiceObject(m_drawer, m_drawerSO.Get(), u"QLStdCD"), OPOS_SUCCESS);
        ASSERT_EQ(opos::OpenServiceObject(m_msr, m_msrSO.Get(), u"QL-80_MSR"), OPOS_SUCCESS);
        ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
        ASSERT_EQ(m_drawer.ClaimDevice(1000), OPOS_SUCCESS);
        ASSERT_EQ(m_msr.ClaimDevice(1000), OPOS_SUCCESS);
    }
    // PowerNotify on each device (before enabling, as it must be), then each enabled; the
    // ResultCodes of the three PowerNotify setters.
    std::vector<LONG> EnableAll(bool powerNotify) {
        std::vector<LONG> results;
        for (opos::CControlObject* device : Devices()) {
            if (powerNotify) {
                device->SetPropertyNumber(PIDX_PowerNotify, OPOS_PN_ENABLED);
                results.push_back(device->ResultCode());
            }
        }
        m_printer.DeviceEnabled(true);
        m_drawer.DeviceEnabled(true);
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
        m_msr.DeviceEnabled(true);
        EXPECT_TRUE(PumpUntil([&] { return m_sim->MsrArmed(); }));
        return results;
    }
    void TearDown() override {
        m_msr.Close();
        m_drawer.Close();
        m_printer.Close();
        m_sim->Stop();
    }

    std::vector<opos::CControlObject*> Devices() { return {&m_printer, &m_drawer, &m_msr}; }
    std::vector<std::shared_ptr<EventLog>> Logs() {
        return {m_printerEvents, m_drawerEvents, m_msrEvents};
    }
    bool EveryPowerStateIs(LONG state) {
        for (opos::CControlObject* device : Devices()) {
            if (device->GetPropertyNumber(PIDX_PowerState) != state)
                return false;
        }
        return true;
    }
    // Waits until each device has raised the power events expected, and no more.
    void ExpectPowerEvents(const std::vector<std::string>& expected) {
        const char* names[] = {"printer", "drawer", "card reader"};
        const auto logs = Logs();
        for (size_t i = 0; i < logs.size(); ++i) {
            SCOPED_TRACE(names[i]);
            PumpUntil([&] { return PowerEvents(*logs[i]).size() >= expected.size(); });
            EXPECT_EQ(PowerEvents(*logs[i]), expected);
        }
    }

    // The printer goes off: its listener and connection close, and the port sees the link go.
    void SwitchOff() {
        m_sim->Stop();
        ASSERT_TRUE(PumpUntil([] {
            const auto* lan = dynamic_cast<const CLan*>(g_pSharedPort.load());
            return lan && lan->Socket() == INVALID_SOCKET;
        })) << "the port did not see the link go";
    }
    // A new printer listens on the same port, and the port's reader connects to it again.
    void SwitchOn() {
        m_sim = std::make_unique<sim::CVirtualPrinter>();
        ASSERT_TRUE(m_sim->StartTcp(m_tcpPort)) << m_sim->LastError();
        ASSERT_TRUE(PumpUntil([] {
            const auto* lan = dynamic_cast<const CLan*>(g_pSharedPort.load());
            return lan && lan->Socket() != INVALID_SOCKET;
        })) << "the port did not make the link again";
    }
    // Every event queued before this call has reached the printer's and the card reader's
    // handlers: each gets one more event, through the same queue, after them.
    void SyncEvents() {
        m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
        m_printer.SetPropertyNumber(PIDXPtr_FlagWhenIdle, 1);
        EXPECT_TRUE(PumpUntil([&] { return m_printerEvents->Has(Status(PTR_SUE_IDLE)); }));
        m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, 0);
        EXPECT_TRUE(m_sim->Swipe("B4111111111111111^DOE/JOHN Q.MR^251210100000123",
                                 "4111111111111111=25121010000", "0112345678901234567890"));
        EXPECT_TRUE(PumpUntil([&] { return m_msrEvents->Has("data"); }));
    }

    TempRegistry m_registry;
    TempDir m_folder;
    std::unique_ptr<sim::CVirtualPrinter> m_sim = std::make_unique<sim::CVirtualPrinter>();
    std::uint16_t m_tcpPort = 0;
    Held<ServiceObject> m_printerSO;
    Held<CCashDrawerSO> m_drawerSO;
    Held<CMsrSO> m_msrSO;
    opos::POSPrinter m_printer;
    opos::CashDrawer m_drawer;
    opos::MSR m_msr;
    std::shared_ptr<EventLog> m_printerEvents = std::make_shared<EventLog>();
    std::shared_ptr<EventLog> m_drawerEvents = std::make_shared<EventLog>();
    std::shared_ptr<EventLog> m_msrEvents = std::make_shared<EventLog>();
};

struct SwitchCase {
    const char* name;
    LONG capability;
    LONG whileOff;  // every device's PowerState and power event while the printer is off
};

const SwitchCase kSwitchCases[] = {
    {"Standard", OPOS_PR_STANDARD, OPOS_PS_OFF_OFFLINE},
    {"Advanced", OPOS_PR_ADVANCED, OPOS_PS_OFF},
};

class PowerSwitchedOffAndOn : public PowerOfThreeDevices,
                              public ::testing::WithParamInterface<SwitchCase> {};

// Online at enabling, off while the printer is off, online again once the port has made the
// link again: one event for each, on each of the three devices.
TEST_P(PowerSwitchedOffAndOn, EachDeviceReportsTheLossAndTheReturn) {
    const SwitchCase& c = GetParam();
    Open(c.capability);
    EXPECT_EQ(EnableAll(true), std::vector<LONG>(3, OPOS_SUCCESS));
    EXPECT_TRUE(EveryPowerStateIs(OPOS_PS_ONLINE));
    ExpectPowerEvents({Status(OPOS_SUE_POWER_ONLINE)});

    auto start = std::chrono::steady_clock::now();
    SwitchOff();
    EXPECT_TRUE(PumpUntil([&] { return EveryPowerStateIs(c.whileOff); }));
    RecordProperty("OffSeenMs", static_cast<int>(MsSince(start)));
    ExpectPowerEvents({Status(OPOS_SUE_POWER_ONLINE), Status(c.whileOff)});

    start = std::chrono::steady_clock::now();
    SwitchOn();
    EXPECT_TRUE(PumpUntil([&] { return EveryPowerStateIs(OPOS_PS_ONLINE); }));
    RecordProperty("OnlineAgainMs", static_cast<int>(MsSince(start)));
    ExpectPowerEvents(
        {Status(OPOS_SUE_POWER_ONLINE), Status(c.whileOff), Status(OPOS_SUE_POWER_ONLINE)});

    // Disabled, the state is unknown again.
    m_printer.DeviceEnabled(false);
    m_drawer.DeviceEnabled(false);
    m_msr.DeviceEnabled(false);
    EXPECT_TRUE(EveryPowerStateIs(OPOS_PS_UNKNOWN));
}

INSTANTIATE_TEST_SUITE_P(Capability, PowerSwitchedOffAndOn, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuietCase {
    const char* name;
    LONG capability;
    bool powerNotify;
    LONG powerNotifyResult;  // what each device's PowerNotify setter answers
};

class PowerNotReported : public PowerOfThreeDevices,
                         public ::testing::WithParamInterface<QuietCase> {};

// A printer switched off and on raises no power event and PowerState stays unknown.
TEST_P(PowerNotReported, NoDeviceRaisesAPowerEvent) {
    const QuietCase& c = GetParam();
    Open(c.capability);
    EXPECT_EQ(EnableAll(c.powerNotify),
              std::vector<LONG>(c.powerNotify ? 3 : 0, c.powerNotifyResult));
    EXPECT_TRUE(EveryPowerStateIs(OPOS_PS_UNKNOWN));
    SwitchOff();
    EXPECT_TRUE(EveryPowerStateIs(OPOS_PS_UNKNOWN));
    SwitchOn();
    // The card reader's read mode went with the old printer.
    m_msr.DeviceEnabled(false);
    m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    m_msr.DeviceEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return m_sim->MsrArmed(); }));
    SyncEvents();
    EXPECT_TRUE(EveryPowerStateIs(OPOS_PS_UNKNOWN));
    for (const auto& log : Logs())
        EXPECT_EQ(PowerEvents(*log), std::vector<std::string>{});
}

const QuietCase kQuietCases[] = {
    {"PowerNotifyLeftDisabled", OPOS_PR_STANDARD, false, OPOS_SUCCESS},
    {"ModelWithoutPowerReporting", OPOS_PR_NONE, true, OPOS_E_ILLEGAL},
};

INSTANTIATE_TEST_SUITE_P(Settings, PowerNotReported, ::testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What leaves a status request unanswered: a synchronous print, a queued job, or the printer's
// own status query while it is idle.
enum class Asking { Sync, Async, Idle };

struct SilentCase {
    const char* name;
    LONG capability;
    Asking asking;
    LONG whileSilent;  // the printer's PowerState and power event while it does not answer
};

const SilentCase kSilentCases[] = {
    {"StandardSync", OPOS_PR_STANDARD, Asking::Sync, OPOS_PS_OFF_OFFLINE},
    {"AdvancedSync", OPOS_PR_ADVANCED, Asking::Sync, OPOS_PS_OFFLINE},
    {"StandardAsync", OPOS_PR_STANDARD, Asking::Async, OPOS_PS_OFF_OFFLINE},
    {"AdvancedAsync", OPOS_PR_ADVANCED, Asking::Async, OPOS_PS_OFFLINE},
    {"StandardIdle", OPOS_PR_STANDARD, Asking::Idle, OPOS_PS_OFF_OFFLINE},
    {"AdvancedIdle", OPOS_PR_ADVANCED, Asking::Idle, OPOS_PS_OFFLINE},
};

class PrinterStopsAnswering : public PowerOfThreeDevices,
                              public ::testing::WithParamInterface<SilentCase> {};

// A status request that gets no reply in time takes the printer offline (on a link that holds,
// the advanced capability says offline, not off); the next reply brings it back. The idle
// status query's own report of a silent printer is the same event: it comes once, not twice.
TEST_P(PrinterStopsAnswering, ThePrinterGoesOfflineUntilItAnswersAgain) {
    const SilentCase& c = GetParam();
    Open(c.capability, c.asking == Asking::Idle ? 50 : 0);
    EnableAll(true);
    m_printerSO->SetStatusReplyLimit(200);
    if (c.asking == Asking::Async)
        m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
    m_sim->SetMuted(true);
    if (c.asking != Asking::Idle) {
        const LONG silent = m_printer.PrintNormal(PTR_S_RECEIPT, u"unanswered\n");
        EXPECT_EQ(silent, c.asking == Asking::Async ? OPOS_SUCCESS : OPOS_E_TIMEOUT);
    }
    ASSERT_TRUE(
        PumpUntil([&] { return m_printer.GetPropertyNumber(PIDX_PowerState) == c.whileSilent; }));

    m_sim->SetMuted(false);
    if (c.asking == Asking::Async) {
        // The application's retry answer to the no-response error asks again.
        ASSERT_TRUE(PumpUntil([&] { return m_printerEvents->Has("error 112/0/1"); }));
    } else if (c.asking == Asking::Sync) {
        EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"answered\n"), OPOS_SUCCESS);
    }
    ASSERT_TRUE(
        PumpUntil([&] { return m_printer.GetPropertyNumber(PIDX_PowerState) == OPOS_PS_ONLINE; }));
    const std::vector<std::string> expected = {Status(OPOS_SUE_POWER_ONLINE), Status(c.whileSilent),
                                               Status(OPOS_SUE_POWER_ONLINE)};
    PumpUntil([&] { return PowerEvents(*m_printerEvents).size() >= expected.size(); });
    EXPECT_EQ(PowerEvents(*m_printerEvents), expected);
}

INSTANTIATE_TEST_SUITE_P(Mode, PrinterStopsAnswering, ::testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlpos::test
