// A USB printer unplugged and plugged in again, and a serial printer whose device node goes away
// and comes back under its name (a USB-serial adapter, a Bluetooth link), while the printer,
// cash drawer and card reader stay claimed: the port finds the printer again by itself, and the
// application's next print, a job queued while it was away, the drawer kick and a card swipe
// reach it without a ReleaseDevice or Close. The printer that comes back is a new virtual
// printer: it has forgotten the card reader's read mode, as a printer that lost its power has.
// USB: it comes back as another lpN. Serial: the COM name's device is a link that is pointed at
// the new printer's pseudo-terminal, as udev makes its link again.
//
// The service objects are created here, not loaded by ProgID, so that the port can be looked at
// (the link is lost before the next print) and the times are measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/service_object.h"
#include "platform/comm/comm.h"
#include "platform/opos/opos.h"
#include "service/drawer/cash_drawer_so.h"
#include "service/msr/msr_so.h"
#include "service/printer/service_object.h"
#include "sim/com_name.h"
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

// How the printer is connected, and how it comes back.
struct ReplugLink {
    const char* name;
    DWORD interface;  // the entry's Interface: 0 serial, 1 USB
    DWORD bluetooth;  // the entry's Bluetooth flag (serial)
};

void PrintTo(const ReplugLink& link, std::ostream* out) {
    *out << link.name;
}

class PrinterReplug : public ::testing::TestWithParam<ReplugLink> {
  protected:
    void SetUp() override {
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        printer.SetDWORDValue(u"Interface", GetParam().interface);
        if (Usb()) {
            SetDeviceRoot(m_folder.Path());
            printer.SetStringValue(u"UsbPID", u"7B51");  // the virtual printer's own
            printer.SetStringValue(u"UsbSN", u"QLSIM0001");
        } else {
            ASSERT_EQ(sim::EnterComName(m_node.string(), "COM7"), ERROR_SUCCESS);
            printer.SetDWORDValue(u"Bluetooth", GetParam().bluetooth);
            printer.SetStringValue(u"Port", u"COM7");
            printer.SetStringValue(u"BaudRate", u"115200");
            printer.SetStringValue(u"DataBit", u"8");
            printer.SetStringValue(u"Parity", u"None");
            printer.SetStringValue(u"StopBit", u"1");
        }
        ASSERT_TRUE(Start(0)) << m_sim->LastError();
        WriteDrawerEntry();
        WriteMsrEntry();

        auto events = RecordingEvents(m_events);
        const auto record = events->ErrorEvent;
        events->ErrorEvent = [this, record](opos::Long rc, opos::Long rce, opos::Long locus,
                                            opos::Long& response) {
            record(rc, rce, locus, response);
            {
                CLock lock(m_timesLock);
                m_errorTimes.push_back(Clock::now());
            }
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
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
        m_msr.DeviceEnabled(true);
        ASSERT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
        ASSERT_TRUE(PumpUntil([&] { return m_sim->MsrArmed(); }));
    }
    void TearDown() override {
        m_msr.Close();
        m_drawer.Close();
        m_printer.Close();
        m_sim->Stop();
        if (Usb()) {
            SetDeviceRoot({});
        } else {
            sim::RemoveComName(m_node.string());
        }
    }

    static bool Usb() { return GetParam().interface == 1; }

    // A virtual printer on the link; a USB one as lpN.
    bool Start(unsigned minor) {
        if (Usb()) {
            sim::UsbIdentity identity;
            identity.minor = minor;
            identity.busPort = "1-" + std::to_string(minor + 1);
            return m_sim->StartUsb(m_folder.Path(), identity);
        }
        if (!m_sim->StartPty())
            return false;
        std::error_code error;
        std::filesystem::remove(m_node, error);
        std::filesystem::create_symlink(m_sim->PtyPath(), m_node, error);
        return !error;
    }
    // The printer goes away (unplugged, its node removed) and the port sees the link go.
    void Unplug() {
        m_sim->Stop();
        if (!Usb())
            std::filesystem::remove(m_node);
        ASSERT_TRUE(PumpUntil([] { return !g_pSharedPort.load()->LinkUp(); }))
            << "the port did not see the link go";
    }
    // A new printer comes on the link (USB: as lp3); the time it was there.
    Clock::time_point Replug() {
        m_sim = std::make_unique<sim::CVirtualPrinter>();
        EXPECT_TRUE(Start(3)) << m_sim->LastError();
        return Clock::now();
    }
    std::vector<Clock::time_point> ErrorTimes() {
        CLock lock(m_timesLock);
        return m_errorTimes;
    }

    TempRegistry m_registry;
    TempDir m_folder;
    // The serial printer's device name, a link to its pseudo-terminal.
    const std::filesystem::path m_node = m_folder.Path() / "ttyUSB0";
    std::unique_ptr<sim::CVirtualPrinter> m_sim = std::make_unique<sim::CVirtualPrinter>();
    Held<ServiceObject> m_printerSO;
    Held<CCashDrawerSO> m_drawerSO;
    Held<CMsrSO> m_msrSO;
    opos::POSPrinter m_printer;
    opos::CashDrawer m_drawer;
    opos::MSR m_msr;
    std::shared_ptr<EventLog> m_events = std::make_shared<EventLog>();
    CMutex m_timesLock;
    std::vector<Clock::time_point> m_errorTimes GUARDED_BY(m_timesLock);
};

// Synchronous: the first print after the return gets through, printed once; the drawer kick
// reaches the new printer, and the card reader, which stayed enabled, is armed again on it by
// itself and reads a card.
TEST_P(PrinterReplug, SyncPrintDrawerAndCardReaderWorkAgainWithoutAReclaim) {
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"before\n"), OPOS_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Unplug());
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"while away\n"), OPOS_E_FAILURE);
    EXPECT_EQ(m_drawer.OpenDrawer(), OPOS_E_FAILURE);

    const auto back = Replug();
    LONG result = OPOS_E_FAILURE;
    int tries = 0;
    while (result != OPOS_SUCCESS && tries < 5 && Clock::now() - back < kBackWithin) {
        ++tries;
        result = m_printer.PrintNormal(PTR_S_RECEIPT, u"after\n");
    }
    RecordProperty("SyncPrintBackMs", static_cast<int>(MsSince(back)));
    ASSERT_EQ(result, OPOS_SUCCESS) << tries << " tries";
    EXPECT_LT(Clock::now() - back, kBackWithin);
    // The link was seen down before the print, so its write looks for the printer: the first
    // try goes out.
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(Copies(*m_sim, "after\n"), 1u);
    EXPECT_EQ(Copies(*m_sim, "while away\n"), 0u);
    // The printer that came back was told its code table before it printed.
    const std::vector<BYTE> received = m_sim->Received();
    const std::string after = "after\n";
    const BYTE codeTable[] = {0x1B, 't'};
    const auto print = std::search(received.begin(), received.end(), after.begin(), after.end());
    EXPECT_NE(std::search(received.begin(), print, std::begin(codeTable), std::end(codeTable)),
              print);

    EXPECT_EQ(m_drawer.OpenDrawer(), OPOS_SUCCESS);
    EXPECT_TRUE(m_sim->WaitForCommands("drawer-kick", 1, 10s));

    ASSERT_TRUE(PumpUntil([&] { return m_sim->MsrArmed(); }))
        << "the card reader was not armed again on the printer that came back";
    ASSERT_TRUE(m_sim->Swipe("B4111111111111111^DOE/JOHN Q.MR^251210100000123",
                             "4111111111111111=25121010000", "0112345678901234567890"));
    EXPECT_TRUE(PumpUntil([&] { return m_events->Has("data"); }));
    EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_Track2Data), u"4111111111111111=25121010000");
}

// Asynchronous: a job queued while the printer is away cannot go out; the application answers
// every ErrorEvent with retry, and the events come no faster than one a second. Once the printer
// is back the job completes, printed once.
TEST_P(PrinterReplug, AsyncJobQueuedWhileAwayCompletesOnceItIsBackWithOneErrorEventASecond) {
    m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"before\n"), OPOS_SUCCESS);
    const LONG before = m_printer.GetPropertyNumber(PIDX_OutputID);
    ASSERT_TRUE(PumpUntil([&] { return m_events->Has("complete " + std::to_string(before)); }));
    ASSERT_NO_FATAL_FAILURE(Unplug());

    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"queued\n"), OPOS_SUCCESS);
    const LONG id = m_printer.GetPropertyNumber(PIDX_OutputID);
    const auto away = Clock::now();
    // Away for a while: four ErrorEvents, answered with retry at once, are at least three
    // seconds; an engine that spun would raise them as fast as the answers come.
    ASSERT_TRUE(PumpUntil([&] { return ErrorTimes().size() >= 4; }))
        << ::testing::PrintToString(m_events->Entries());
    const auto times = ErrorTimes();
    for (std::size_t i = 1; i < times.size(); ++i) {
        // The slack covers a delivery thread that was late with the one before.
        EXPECT_GE(times[i] - times[i - 1], 800ms) << "between events " << i << " and " << i + 1;
    }
    const double perMinute =
        60000.0 * static_cast<double>(times.size() - 1) /
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(times.back() - times.front())
                .count());
    RecordProperty("ErrorEventsPerMinuteAway", static_cast<int>(perMinute));
    const auto entries = m_events->Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "error 111/0/1"),
              static_cast<std::ptrdiff_t>(times.size()));
    EXPECT_LE(times.size(), static_cast<std::size_t>(MsSince(away) / 1000 + 2));

    const auto back = Replug();
    const std::string done = "complete " + std::to_string(id);
    ASSERT_TRUE(PumpUntil([&] { return m_events->Has(done); }, kBackWithin))
        << ::testing::PrintToString(m_events->Entries());
    RecordProperty("AsyncJobBackMs", static_cast<int>(MsSince(back)));
    const auto after = m_events->Entries();
    EXPECT_EQ(std::count(after.begin(), after.end(), done), 1);
    EXPECT_EQ(Copies(*m_sim, "queued\n"), 1u);
    EXPECT_TRUE(PumpUntil([&] { return m_printer.GetPropertyNumber(PIDX_State) == OPOS_S_IDLE; }));

    // The drawer works on the printer that came back.
    EXPECT_EQ(m_drawer.OpenDrawer(), OPOS_SUCCESS);
    EXPECT_TRUE(m_sim->WaitForCommands("drawer-kick", 1, 10s));
}

INSTANTIATE_TEST_SUITE_P(Links, PrinterReplug,
                         ::testing::Values(ReplugLink{"Usb", 1, 0}, ReplugLink{"Serial", 0, 0},
                                           ReplugLink{"Bluetooth", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlpos::test
