// The fault matrix: a printer, its cash drawer and its card reader on one USB connection to the
// virtual printer, driven through their control objects, under each fault the printer or the
// connection can show (silence, slow or lost replies, line noise, a status storm, a pulled or
// dropped cable, writes that fail or stall). For every fault and every operation (synchronous
// print, asynchronous print, drawer kick, card swipe) the operation ends in its result within
// a bound; once the fault is gone (and, where the row says so, the devices claimed again) the
// same operation works; and no output identifier is completed twice or lost.
//
// The service objects are created here, not loaded by ProgID, so that the status reply limit
// and the USB write limit can be shortened (to kLimitMs) and the matrix stays fast.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "controls/controls.h"
#include "controls/service_object.h"
#include "platform/opos/opos.h"
#include "service/drawer/cash_drawer_so.h"
#include "service/msr/msr_so.h"
#include "service/ports/usb.h"
#include "service/printer/service_object.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"
#include "tests/support/comm_faults.h"
#include "tests/support/fixtures.h"
#include "tests/support/held_object.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

// The status reply limit and the USB write limit of the matrix.
constexpr DWORD kLimitMs = 300;
// Every operation, and every asynchronous job up to its first event, ends within this.
constexpr auto kBound = 3s;

enum class Operation { SyncPrint, AsyncPrint, DrawerKick, CardSwipe };

const char* OperationName(Operation op) {
    switch (op) {
        case Operation::SyncPrint:
            return "SyncPrint";
        case Operation::AsyncPrint:
            return "AsyncPrint";
        case Operation::DrawerKick:
            return "DrawerKick";
        case Operation::CardSwipe:
            break;
    }
    return "CardSwipe";
}

// What a fault acts on.
struct FaultScene {
    sim::CVirtualPrinter& sim;
    CCommFaults& faults;
    Operation op;
};

struct FaultRow {
    const char* name;
    std::function<void(FaultScene&)> apply;  // puts the fault in, with the devices ready
    std::function<void(FaultScene&)> lift;   // takes it away (may run twice)
    bool reclaim;            // the connection is gone: the devices are claimed again after lifting
    LONG syncPrint;          // PrintNormal's result in synchronous mode
    const char* asyncEvent;  // the first output event of an asynchronous PrintNormal
    LONG answer;             // the answer to that event when it is an error
    LONG kick;               // OpenDrawer's result
    bool card;               // the swipe reaches the application as a DataEvent
    bool printsOnce;         // every print reaches the printer exactly once
};

void Nothing(FaultScene&) {}

// Line noise or a status storm from the printer before the operation; the operation starts
// once the host has taken it all (a stream reader hands the first byte of each chunk on as a
// possible status reply, so noise sharing a chunk with a reply would hide the reply).
std::function<void(FaultScene&)> Noise(std::size_t count) {
    return [count](FaultScene& s) {
        s.sim.SendGarbage(count);
        EXPECT_TRUE(s.sim.WaitUntilSent(10s));
        // Taken by the host: the ring drained and nothing more arriving for a while (the
        // reader takes what the link holds within microseconds).
        const auto drained = [] { return g_pSharedPort.load()->RingCount() == 0; };
        for (int quietSteps = 0; quietSteps < 5;) {
            EXPECT_TRUE(PumpUntil(drained));
            quietSteps = PumpUntil([&] { return !drained(); }, 20ms) ? 0 : quietSteps + 1;
        }
    };
}

// Bytes from the printer that begin like a card reply and never end (STX STX STX ESC M 1 STX
// 'F' '1'). A print's status reply then arrives behind them; for a card swipe they are let go
// first (the card reader takes them as a torn reply), as a swipe behind them cannot be read.
void StrayBytes(FaultScene& s) {
    const BYTE stray[] = {0x02, 0x02, 0x02, 0x1B, 0x4D, 0x31, 0x02, 0x46, 0x31};
    EXPECT_TRUE(s.sim.Send(std::span<const BYTE>(stray)));
    EXPECT_TRUE(s.sim.WaitUntilSent(10s));
    if (s.op == Operation::CardSwipe) {
        EXPECT_TRUE(PumpUntil([] { return g_pSharedPort.load()->RingCount() == 0; }));
        PumpUntil([] { return false; }, std::chrono::milliseconds(CPort::kCardTailLimitMs));
        return;
    }
    // Held in the ring, waited for without pumping: the card reader's window would take them.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (g_pSharedPort.load()->RingCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_NE(g_pSharedPort.load()->RingCount(), 0u);
}

// The cable pulled and put back: the printer is a new node, which the port finds by itself
// (the link seen going and coming back); the operation comes after that.
void Redropped(FaultScene& s) {
    const CPort* port = g_pSharedPort.load();
    const HANDLE before = dynamic_cast<const CUsb&>(*port).Handle();
    EXPECT_TRUE(s.sim.Drop());
    EXPECT_TRUE(PumpUntil([&] {
        const HANDLE now = dynamic_cast<const CUsb&>(*port).Handle();
        return now != before && now != INVALID_HANDLE_VALUE;
    })) << "the port did not find the printer again";
}

const std::string kOk = "complete";  // the job completed

// How long a card that is not to come is waited for.
constexpr auto kNoCardWait = 500ms;

const FaultRow kFaults[] = {
    {"NoFault", Nothing, Nothing, false, OPOS_SUCCESS, "complete", OPOS_ER_RETRY, OPOS_SUCCESS,
     true, true},
    {"Mute", [](FaultScene& s) { s.sim.SetMuted(true); },
     [](FaultScene& s) { s.sim.SetMuted(false); }, false, OPOS_E_TIMEOUT, "error 112/0/1",
     OPOS_ER_RETRY, OPOS_SUCCESS, true, true},
    {"SlowReply",
     [](FaultScene& s) { s.sim.SetReplyDelay(std::chrono::milliseconds(kLimitMs / 3)); },
     [](FaultScene& s) { s.sim.SetReplyDelay(0ms); }, false, OPOS_SUCCESS, "complete",
     OPOS_ER_RETRY, OPOS_SUCCESS, true, true},
    {"OneReplyLost", [](FaultScene& s) { s.sim.IgnoreStatusRequests(1); }, Nothing, false,
     OPOS_E_TIMEOUT, "error 112/0/1", OPOS_ER_RETRY, OPOS_SUCCESS, true, true},
    {"Garbage", Noise(300), Nothing, false, OPOS_SUCCESS, "complete", OPOS_ER_RETRY, OPOS_SUCCESS,
     true, true},
    {"Flood", Noise(60000), Nothing, false, OPOS_SUCCESS, "complete", OPOS_ER_RETRY, OPOS_SUCCESS,
     true, true},
    {"Unplugged", [](FaultScene& s) { EXPECT_TRUE(s.sim.Unplug()); },
     [](FaultScene& s) { s.sim.Plug(); }, true, OPOS_E_FAILURE, "error 111/0/1", OPOS_ER_CLEAR,
     OPOS_E_FAILURE, false, false},
    // Plugged in again while the devices stay claimed: the port finds the printer again by
    // itself, and the job answered with retry goes out once it is back.
    {"Replugged", [](FaultScene& s) { EXPECT_TRUE(s.sim.Unplug()); },
     [](FaultScene& s) { s.sim.Plug(); }, false, OPOS_E_FAILURE, "error 111/0/1", OPOS_ER_RETRY,
     OPOS_E_FAILURE, false, false},
    // Unplugged and plugged in at once: once the port has found the new node, everything works
    // as before.
    {"Dropped", Redropped, Nothing, false, OPOS_SUCCESS, "complete", OPOS_ER_CLEAR, OPOS_SUCCESS,
     true, true},
    {"WritesFail", [](FaultScene& s) { s.faults.Fail("write", EIO); },
     [](FaultScene& s) { s.faults.Clear(); }, false, OPOS_E_FAILURE, "error 111/0/1", OPOS_ER_RETRY,
     OPOS_E_FAILURE, true, false},
    {"WritesStall", [](FaultScene& s) { s.faults.StallWrites(); },
     [](FaultScene& s) { s.faults.Clear(); }, false, OPOS_E_FAILURE, "error 111/0/1", OPOS_ER_RETRY,
     OPOS_E_FAILURE, true, false},
    // A printer that answers after 6 s or 15 s, or stops reading for 13 s (scaled with the
    // reply limit): the short job times out, and the retry asks before it prints it again.
    {"Reply6s",
     [](FaultScene& s) { s.sim.SetReplyDelay(std::chrono::milliseconds(kLimitMs * 6 / 5)); },
     [](FaultScene& s) { s.sim.SetReplyDelay(0ms); }, false, OPOS_E_TIMEOUT, "error 112/0/1",
     OPOS_ER_RETRY, OPOS_SUCCESS, true, true},
    {"Reply15s",
     [](FaultScene& s) { s.sim.SetReplyDelay(std::chrono::milliseconds(kLimitMs * 3)); },
     [](FaultScene& s) { s.sim.SetReplyDelay(0ms); }, false, OPOS_E_TIMEOUT, "error 112/0/1",
     OPOS_ER_RETRY, OPOS_SUCCESS, true, true},
    {"Stall13s",
     [](FaultScene& s) { s.sim.StallAfter(0, std::chrono::milliseconds(kLimitMs * 13 / 5)); },
     [](FaultScene& s) { s.sim.StallAfter(0, 0ms); }, false, OPOS_E_TIMEOUT, "error 112/0/1",
     OPOS_ER_RETRY, OPOS_SUCCESS, true, true},
    // The card reader's wait for the torn reply holds the application's thread (and with it
    // the asynchronous reply) past the shortened limit, and its ErrorEvent leaves the reader
    // disabled until the application enables it again; the synchronous reply is handed over
    // on the port's thread.
    {"StrayBytes", StrayBytes, Nothing, false, OPOS_SUCCESS, "error 112/0/1", OPOS_ER_RETRY,
     OPOS_SUCCESS, false, true},
};

const std::string kSwipeTrack1 = "B4111111111111111^DOE/JOHN Q.MR^251210100000123";
const std::string kSwipeTrack2 = "4111111111111111=25121010000";
const std::string kSwipeTrack3 = "0112345678901234567890";

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<FaultRow, Operation>> {
  protected:
    void SetUp() override {
        WriteEntries();

        auto events = RecordingEvents(m_events);
        const auto record = events->ErrorEvent;
        const FaultRow& row = std::get<0>(GetParam());
        // The application's answer: a retry once the fault is gone, or a clear.
        events->ErrorEvent = [this, record, &row](opos::Long rc, opos::Long rce, opos::Long locus,
                                                  opos::Long& response) {
            record(rc, rce, locus, response);
            if (row.answer == OPOS_ER_RETRY)
                row.lift(m_scene);
            response = row.answer;
        };
        m_printer.SetEvents(*events);
        opos::Events card;
        card.DataEvent = [log = m_events](opos::Long) { log->Add("data"); };
        card.ErrorEvent = [log = m_events](opos::Long rc, opos::Long rce, opos::Long locus,
                                           opos::Long&) {
            log->Add("card error " + std::to_string(rc) + "/" + std::to_string(rce) + "/" +
                     std::to_string(locus));
        };
        m_msr.SetEvents(card);

        ASSERT_EQ(opos::OpenServiceObject(m_printer, m_printerSO.Get(), u"QL-80"), OPOS_SUCCESS);
        ASSERT_EQ(opos::OpenServiceObject(m_drawer, m_drawerSO.Get(), u"QLStdCD"), OPOS_SUCCESS);
        ASSERT_EQ(opos::OpenServiceObject(m_msr, m_msrSO.Get(), u"QL-80_MSR"), OPOS_SUCCESS);
        m_printerSO->SetStatusReplyLimit(kLimitMs);
        Claim();
    }
    void TearDown() override {
        m_faults.Clear();
        m_msr.Close();
        m_drawer.Close();
        m_printer.Close();
        m_sim.Stop();
        SetDeviceRoot({});
    }

    // QL-80 on the virtual printer's USB link, QLStdCD and QL-80_MSR naming it.
    void WriteEntries() {
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(UsbTransport().start(m_sim, printer, m_folder)) << m_sim.LastError();
        WriteDrawerEntry();
        WriteMsrEntry();
    }

    // Claims and enables the three, the printer in the mode the operation asks for and the card
    // reader armed; the port's write limit shortened.
    void Claim() {
        ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
        ASSERT_EQ(m_drawer.ClaimDevice(1000), OPOS_SUCCESS);
        ASSERT_EQ(m_msr.ClaimDevice(1000), OPOS_SUCCESS);
        auto* usb = dynamic_cast<CUsb*>(g_pSharedPort.load());
        ASSERT_NE(usb, nullptr);
        usb->SetWriteLimit(kLimitMs);
        m_printer.DeviceEnabled(true);
        ASSERT_EQ(m_printer.ResultCode(), OPOS_SUCCESS);
        m_printer.SetPropertyNumber(PIDXPtr_AsyncMode, Op() == Operation::AsyncPrint);
        m_drawer.DeviceEnabled(true);
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
        m_msr.DeviceEnabled(true);
        ASSERT_EQ(m_msr.ResultCode(), OPOS_SUCCESS);
        ASSERT_TRUE(PumpUntil([&] { return m_sim.MsrArmed(); }));
        ASSERT_TRUE(m_sim.WaitForCommands("set-line-spacing", ++m_enables, 10s));
    }
    void Release() {
        EXPECT_EQ(m_msr.ReleaseDevice(), OPOS_SUCCESS);
        EXPECT_EQ(m_drawer.ReleaseDevice(), OPOS_SUCCESS);
        EXPECT_EQ(m_printer.ReleaseDevice(), OPOS_SUCCESS);
    }

    static Operation Op() { return std::get<1>(GetParam()); }

    // Runs the operation and checks its result against expected (a row's columns); the time it
    // took is bounded.
    void Run(const FaultRow& expected) {
        const auto start = std::chrono::steady_clock::now();
        switch (Op()) {
            case Operation::SyncPrint:
                EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"matrix\n"), expected.syncPrint);
                break;
            case Operation::AsyncPrint: {
                ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"matrix\n"), OPOS_SUCCESS);
                const LONG id = m_printer.GetPropertyNumber(PIDX_OutputID);
                m_ids.push_back(id);
                const std::string first = expected.asyncEvent == kOk
                                              ? kOk + " " + std::to_string(id)
                                              : std::string(expected.asyncEvent);
                const auto seen = [&](const std::string& entry) {
                    return entry == first || entry.rfind("error", 0) == 0 ||
                           entry.rfind("complete", 0) == 0;
                };
                const size_t before = m_seen;
                ASSERT_TRUE(PumpUntil([&] {
                    const auto entries = m_events->Entries();
                    for (size_t i = before; i < entries.size(); ++i) {
                        if (seen(entries[i]))
                            return true;
                    }
                    return false;
                }));
                const auto entries = m_events->Entries();
                for (size_t i = before; i < entries.size(); ++i) {
                    if (seen(entries[i])) {
                        EXPECT_EQ(entries[i], first);
                        m_seen = i + 1;
                        break;
                    }
                }
                break;
            }
            case Operation::DrawerKick: {
                const size_t kicks = m_sim.Kicks().size();
                EXPECT_EQ(m_drawer.OpenDrawer(), expected.kick);
                if (expected.kick == OPOS_SUCCESS) {
                    EXPECT_TRUE(m_sim.WaitForCommands("drawer-kick", kicks + 1, 10s));
                }
                break;
            }
            case Operation::CardSwipe: {
                const size_t before = m_events->Entries().size();
                const bool swiped = m_sim.Swipe(kSwipeTrack1, kSwipeTrack2, kSwipeTrack3);
                const auto limit =
                    expected.card ? std::chrono::milliseconds(kPatience) : kNoCardWait;
                const bool read =
                    swiped &&
                    PumpUntil([&] { return m_events->Entries().size() > before; }, limit) &&
                    m_events->Entries()[before] == "data";
                EXPECT_EQ(read, expected.card) << ::testing::PrintToString(m_events->Entries());
                if (read) {
                    EXPECT_EQ(m_msr.GetPropertyString(PIDXMsr_Track2Data),
                              Utf8ToWide(kSwipeTrack2));
                }
                break;
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
    }

    // After the fault: the printer back to idle (the async job retried or cleared), the card
    // reader armed again.
    void Settle(const FaultRow& row) {
        if (Op() == Operation::AsyncPrint) {
            EXPECT_TRUE(
                PumpUntil([&] { return m_printer.GetPropertyNumber(PIDX_State) == OPOS_S_IDLE; }));
            if (row.answer == OPOS_ER_RETRY) {
                EXPECT_TRUE(PumpUntil([&] { return m_events->Has(Completion(m_ids.back())); }));
            }
        }
        if (Op() == Operation::CardSwipe && !row.reclaim)
            ArmReader();
        m_seen = m_events->Entries().size();
    }
    void ArmReader() {
        m_msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
        m_msr.DeviceEnabled(true);
        EXPECT_TRUE(PumpUntil([&] { return m_sim.MsrArmed(); }));
    }

    size_t Count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& e : m_events->Entries())
            n += e == entry;
        return n;
    }
    static std::string Completion(LONG id) { return "complete " + std::to_string(id); }

    TempRegistry m_registry;
    TempDir m_folder;
    sim::CVirtualPrinter m_sim;
    CCommFaults m_faults;
    FaultScene m_scene{m_sim, m_faults, Op()};
    Held<ServiceObject> m_printerSO;
    Held<CCashDrawerSO> m_drawerSO;
    Held<CMsrSO> m_msrSO;
    // On the test's thread, so that the service objects' windows take their messages only
    // while it pumps: some faults are staged while it does not.
    opos::POSPrinter m_printer{opos::Threading::CallerThread};
    opos::CashDrawer m_drawer{opos::Threading::CallerThread};
    opos::MSR m_msr{opos::Threading::CallerThread};
    std::shared_ptr<EventLog> m_events = std::make_shared<EventLog>();
    std::vector<LONG> m_ids;  // asynchronous jobs, in order
    size_t m_seen = 0;        // output events looked at so far
    size_t m_enables = 0;     // printer enables so far (each sends the line spacing)
};

TEST_P(FaultMatrix, EndsInItsResultWithinItsBoundAndRecovers) {
    const FaultRow& row = std::get<0>(GetParam());
    row.apply(m_scene);
    Run(row);
    row.lift(m_scene);
    Settle(row);
    if (row.reclaim) {
        Release();
        Claim();
        // A card swiped while the link was down may still come out of the printer once it is
        // back: let it come, then arm the reader again.
        if (Op() == Operation::CardSwipe) {
            PumpUntil([] { return false; }, kNoCardWait);
            ArmReader();
        }
    }
    Run(kFaults[0]);
    Settle(kFaults[0]);

    // Every job completed at most once; every job not cleared, exactly once.
    if (Op() == Operation::AsyncPrint) {
        for (size_t i = 0; i < m_ids.size(); ++i) {
            const bool cleared = i == 0 && row.answer == OPOS_ER_CLEAR && row.asyncEvent != kOk;
            EXPECT_EQ(Count(Completion(m_ids[i])), cleared ? 0u : 1u) << m_ids[i];
        }
        EXPECT_EQ(m_printer.GetPropertyNumber(PIDX_State), OPOS_S_IDLE);
    }
    // Each print reached the printer once: no retry sent a job the printer had taken.
    if (row.printsOnce && (Op() == Operation::SyncPrint || Op() == Operation::AsyncPrint)) {
        const std::vector<BYTE> received = m_sim.Received();
        const std::string text = "matrix\n";
        std::size_t copies = 0;
        for (auto at = received.begin();
             (at = std::search(at, received.end(), text.begin(), text.end())) != received.end();
             ++at) {
            ++copies;
        }
        EXPECT_EQ(copies, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix,
    ::testing::Combine(::testing::ValuesIn(kFaults),
                       ::testing::Values(Operation::SyncPrint, Operation::AsyncPrint,
                                         Operation::DrawerKick, Operation::CardSwipe)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               OperationName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace qlpos::test
