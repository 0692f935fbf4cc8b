// A TCP/IP printer that is switched off and on again while its printer, cash drawer and card
// reader stay claimed (a till whose printer was power-cycled): the port makes the connection
// again by itself, and the application's next print, its queued job and its drawer kick reach
// the new printer without a ReleaseDevice or Close. The virtual printer is restarted by stopping
// it and starting a new one on the same port.
//
// The service objects are created here, not loaded by ProgID, so that the port can be looked at
// (the link is lost before the next print) and the times are measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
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
using Clock = std::chrono::steady_clock;

class PrinterRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(TcpTransport().start(*m_sim, printer, m_folder)) << m_sim->LastError();
        m_tcpPort = m_sim->TcpPort();
        WriteDrawerEntry();
        WriteMsrEntry();

        auto events = RecordingEvents(m_events);
        const auto record = events->ErrorEvent;
        events->ErrorEvent = [record](opos::Long rc, opos::Long rce, opos::Long locus,
                                      opos::Long& response) {
            record(rc, rce, locus, response);
            response = OPOS_ER_RETRY;  // the application tries again until the printer is back
        };
        m_printer.SetEvents(*events);
        opos::Events card;
        card.DataEvent = [log = m_events](opos::Long) { log->Add("data"); };
        m_msr.SetEvents(card);

        ASSERT_EQ(opos::OpenServiceObject(m_printer, m_printerSO.Get(), u"QL-80"), OPOS_SUCCESS);
        ASSERT_EQ(opos::OpenServiceObject(m_drawer, m_drawerSO.Get(), u"QLStdCD"), OPOS_SUCCESS);
        ASSERT_EQ(opos::OpenServiceObject(m_msr, m_msrSO.Get(), u"QL-80_MSR"), OPOS_SUCCESS);
        ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
        ASSERT_EQ(m_drawer.ClaimDevice(1000), OPOS_SUCCESS);
        ASSERT_EQ(m_msr.ClaimDevice(1000), OPOS_SUCCESS);
        m_printer.DeviceEnabled(true);
        ASSERT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
        m_drawer.DeviceEnabled(true);
        EnableCardReader();
    }
    void TearDown() override {
        m_msr.Close();
        m_drawer.Close();
        m_printer.Close();
        m_sim->Stop();
    }

    void EnableCardReader() {
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
        m_msr.DeviceEnabled(true);
        ASSERT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
        ASSERT_TRUE(PumpUntil([&] { return m_sim->MsrArmed(); }));
    }

    // The printer goes off: its listener and connection close, and the port sees the link go.
    void SwitchOff() {
        m_sim->Stop();
        ASSERT_TRUE(PumpUntil([] {
            const auto* lan = dynamic_cast<const CLan*>(g_pSharedPort.load());
            return lan && lan->Socket() == INVALID_SOCKET;
        })) << "the port did not see the link go";
    }
    // A new printer listens on the same port; the time it started listening.
    Clock::time_point SwitchOn() {
        m_sim = std::make_unique<sim::CVirtualPrinter>();
        EXPECT_TRUE(m_sim->StartTcp(m_tcpPort)) << m_sim->LastError();
        return Clock::now();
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
    std::shared_ptr<EventLog> m_events = std::make_shared<EventLog>();
};

// Synchronous: the first print after the restart gets through (a few tries allowed), printed
// once; the drawer kick reaches the new printer, and the card reader, enabled again (the new
// printer has forgotten its read mode), reads a card.
TEST_F(PrinterRestart, SyncPrintDrawerAndCardReaderWorkAgainWithoutAReclaim) {
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"before\n"), OPOS_SUCCESS);
    SwitchOff();
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"while off\n"), OPOS_E_FAILURE);

    const auto listening = SwitchOn();
    LONG result = OPOS_E_FAILURE;
    int tries = 0;
    while (result != OPOS_SUCCESS && tries < 5 && Clock::now() - listening < kBackWithin) {
        ++tries;
        result = m_printer.PrintNormal(PTR_S_RECEIPT, u"after\n");
    }
    const long long tookMs = MsSince(listening);
    RecordProperty("SyncPrintBackMs", static_cast<int>(tookMs));
    RecordProperty("SyncPrintTries", tries);
    ASSERT_EQ(result, OPOS_SUCCESS) << tries << " tries";
    EXPECT_LT(Clock::now() - listening, kBackWithin);
    // The link was seen down before the print, so its write makes it again: the first try goes
    // out, unless it met a reconnect of the reader's that started just before the printer
    // listened.
    EXPECT_LE(tries, 2);
    EXPECT_EQ(Copies(*m_sim, "after\n"), 1u);
    EXPECT_EQ(Copies(*m_sim, "while off\n"), 0u);

    EXPECT_EQ(m_drawer.OpenDrawer(), OPOS_SUCCESS);
    EXPECT_TRUE(m_sim->WaitForCommands("drawer-kick", 1, 10s));

    m_msr.DeviceEnabled(false);
    EnableCardReader();
    ASSERT_TRUE(m_sim->Swipe("B4111111111111111^DOE/JOHN Q.MR^251210100000123",
                             "4111111111111111=25121010000", "0112345678901234567890"));
    EXPECT_TRUE(PumpUntil([&] { return m_events->Has("data"); }));
    EXPECT_EQ(m_sim->Connections(), 1u) << "the three share one new connection";
}

// A printer switched off and on has forgotten the code table, print mode and line spacing that
// enabling (and the application's settings since) gave it: they go to the new printer ahead of
// the first print, so that it prints as the one before.
TEST_F(PrinterRestart, TheSettingsGoAgainToTheRestartedPrinterAheadOfThePrint) {
    m_printer.RecLineSpacing(40);
    ASSERT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"before\n"), OPOS_SUCCESS);
    // What the first printer was told, each kind's last command.
    const std::vector<BYTE> first = m_sim->Received();
    const auto last = [&](std::initializer_list<BYTE> prefix) {
        const auto at = std::find_end(first.begin(), first.end(), prefix.begin(), prefix.end());
        EXPECT_NE(at, first.end());
        return at == first.end() ? std::vector<BYTE>{}
                                 : std::vector<BYTE>(at, at + static_cast<long>(prefix.size()) + 1);
    };
    const std::vector<std::vector<BYTE>> settings = {
        last({0x1B, 't'}), last({0x1B, '!'}), {0x1B, '3', 40}};

    SwitchOff();
    SwitchOn();
    LONG result = OPOS_E_FAILURE;
    for (int tries = 0; result != OPOS_SUCCESS && tries < 5; ++tries)
        result = m_printer.PrintNormal(PTR_S_RECEIPT, u"after\n");
    ASSERT_EQ(result, OPOS_SUCCESS);
    const std::vector<BYTE> second = m_sim->Received();
    const std::string after = "after\n";
    const auto print = std::search(second.begin(), second.end(), after.begin(), after.end());
    ASSERT_NE(print, second.end());
    for (const auto& setting : settings) {
        EXPECT_NE(std::search(second.begin(), print, setting.begin(), setting.end()), print)
            << "not sent again: " << ::testing::PrintToString(setting);
    }
}

// Asynchronous: a job queued while the printer is off fails to go out, the application answers
// retry, and once the printer is back the job completes, printed once.
TEST_F(PrinterRestart, AsyncJobQueuedWhileOffCompletesOnceThePrinterIsBack) {
    m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"before\n"), OPOS_SUCCESS);
    const LONG before = m_printer.GetPropertyNumber(PIDX_OutputID);
    ASSERT_TRUE(PumpUntil([&] { return m_events->Has("complete " + std::to_string(before)); }));
    SwitchOff();

    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"queued\n"), OPOS_SUCCESS);
    const LONG id = m_printer.GetPropertyNumber(PIDX_OutputID);
    // Off for a while: the job fails to go out, the application answers retry, and it fails
    // again (one ErrorEvent a second).
    const auto errors = [&] {
        const auto entries = m_events->Entries();
        return std::count(entries.begin(), entries.end(), "error 111/0/1");
    };
    ASSERT_TRUE(PumpUntil([&] { return errors() >= 2; }))
        << "the job could not go out while the printer was off";

    // The printer comes back a while after the application's last retry, not just as it comes.
    PumpUntil([] { return false; }, 300ms);
    const auto listening = SwitchOn();
    const std::string done = "complete " + std::to_string(id);
    ASSERT_TRUE(PumpUntil([&] { return m_events->Has(done); }, kBackWithin))
        << ::testing::PrintToString(m_events->Entries());
    RecordProperty("AsyncJobBackMs", static_cast<int>(MsSince(listening)));
    const auto entries = m_events->Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), done), 1);
    EXPECT_EQ(Copies(*m_sim, "queued\n"), 1u);
    EXPECT_TRUE(PumpUntil([&] { return m_printer.GetPropertyNumber(PIDX_State) == OPOS_S_IDLE; }));
}

// The printer took the job and went away before it answered (restarted, or its connection
// dropped): the reply that did not come is asked for again on the new link, where the printer
// answers without knowing the job. That answer does not complete the job: it goes out again,
// on the new link, and completes once.
TEST_F(PrinterRestart, AJobWhoseReplyWentWithTheLinkIsWrittenAgainOnTheNewLink) {
    m_printerSO->SetStatusReplyLimit(300);
    m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
    m_sim->SetMuted(true);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"taken then lost\n"), OPOS_SUCCESS);
    const LONG id = m_printer.GetPropertyNumber(PIDX_OutputID);
    ASSERT_TRUE(PumpUntil([&] { return m_events->Has("error 112/0/1"); }))
        << ::testing::PrintToString(m_events->Entries());
    ASSERT_EQ(Copies(*m_sim, "taken then lost\n"), 1u);

    // The application answered retry; the printer comes back on a new connection.
    ASSERT_TRUE(m_sim->Drop());
    m_sim->SetMuted(false);
    const std::string done = "complete " + std::to_string(id);
    ASSERT_TRUE(PumpUntil([&] { return m_events->Has(done); }, kBackWithin))
        << ::testing::PrintToString(m_events->Entries());
    EXPECT_EQ(Copies(*m_sim, "taken then lost\n"), 2u) << "not written again on the new link";
    EXPECT_EQ(m_sim->Connections(), 2u);
    const auto entries = m_events->Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), done), 1);
}

}  // namespace
}  // namespace qlpos::test
