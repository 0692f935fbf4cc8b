// The control objects' two threading modes against the real service library and the virtual
// printer: a hosted printer's asynchronous output completes for an application that only waits
// (it never pumps), as it does on the caller's thread for one that pumps; two application
// threads print and read at once through one hosted printer; and the interactive check health
// runs its dialog on the thread where the service object lives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "platform/ui/scripted_backend.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

// The drawer's check-health dialog and its button.
constexpr UINT kHostedCheckHealthDialog = 5011;
constexpr int kHostedOpenCashDrawer = 5009;

// The output ids completed so far, waited for without pumping any messages.
class CompletedOutputs {
  public:
    void Add(opos::Long id) {
        {
            // The inner block frees the lock before notify_all, so a woken waiter can take it at
            // once instead of blocking on it again.
            CLock lock(m_lock);
            m_last = id;
        }
        m_changed.notify_all();
    }
    bool Has(opos::Long id) {
        CLock lock(m_lock);
        // A later completion replaces an earlier one: after Add(1) and Add(2), Has(1) is false. A
        // test must therefore wait for its newest output.
        return m_last == id;
    }
    bool WaitFor(opos::Long id) {
        CLock lock(m_lock);
        // The wait gives up the lock while it blocks, so Add can get in from another thread. The
        // predicate is checked before the first block, so a completion that came before the call
        // still counts; after kPatience without a match the result is false.
        return m_changed.wait_for(lock.Std(), kPatience, [&] { return m_last == id; });
    }

  private:
    CMutex m_lock;
    std::condition_variable m_changed;
    opos::Long m_last = 0;  // the latest OutputCompleteEvent's id
};

// How often text occurs in what the printer received.
size_t TimesReceived(const sim::CVirtualPrinter& printer, const std::string& text) {
    const std::vector<BYTE> bytes = printer.Received();
    const std::string received(bytes.begin(), bytes.end());
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping occurrences count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = received.find(text); at != std::string::npos; at = received.find(text, at + 1))
        ++count;
    return count;
}

class HostedOnVirtualPrinter : public DevicesOnVirtualPrinter {
  protected:
    void SetUp() override {
        DevicesOnVirtualPrinter::SetUp();
        WritePrinterEntry();
        WriteDrawerEntry();
    }
};

TEST_P(HostedOnVirtualPrinter, AsynchronousOutputCompletesInBothModes) {
    const struct {
        const char* label;
        opos::Threading threading;
        bool pumps;  // the application pumps its thread's messages while it waits
    } cases[] = {
        {"hosted, the application only waits", opos::Threading::Hosted, false},
        {"on the caller's thread, which pumps", opos::Threading::CallerThread, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The handler shares ownership of the record, so it stays valid for as long as any copy of
        // the handler exists.
        auto completed = std::make_shared<CompletedOutputs>();
        opos::POSPrinter printer(c.threading);
        opos::Events events;
        events.OutputCompleteEvent = [completed](opos::Long id) { completed->Add(id); };
        // The handlers are in place before anything is printed, so no completion can be missed.
        printer.SetEvents(events);
        ASSERT_EQ(printer.Open(u"QL-80"), OPOS_SUCCESS);
        ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
        printer.DeviceEnabled(true);
        printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
        ASSERT_EQ(printer.ResultCode(), OPOS_SUCCESS);

        ASSERT_EQ(printer.PrintNormal(PTR_S_RECEIPT, u"queued\n"), OPOS_SUCCESS);
        // The id is read before anything else is printed, so it belongs to the line just queued.
        const opos::Long id = printer.GetPropertyNumber(PIDX_OutputID);
        // The hosted case must not pump here: pumping would hide a completion that depends on the
        // application's message loop.
        if (c.pumps)
            EXPECT_TRUE(PumpUntil([&] { return completed->Has(id); }));
        else
            EXPECT_TRUE(completed->WaitFor(id));
        EXPECT_EQ(printer.State(), OPOS_S_IDLE);
        EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
    }
}

TEST_P(HostedOnVirtualPrinter, TwoApplicationThreadsPrintAndReadAtOnce) {
    opos::POSPrinter printer;
    ASSERT_EQ(printer.Open(u"QL-80"), OPOS_SUCCESS);
    ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
    printer.DeviceEnabled(true);
    ASSERT_EQ(printer.ResultCode(), OPOS_SUCCESS);

    constexpr int kLines = 20;
    constexpr int kLeastReads = 200;
    std::latch start(2);  // both threads begin together
    // Set before either thread exists, so a reader that runs first can't take the printing for
    // finished.
    std::atomic<bool> printing{true};
    std::thread printerThread([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kLines; ++i) {
            const std::u16string line = u"line " + Utf8ToWide(std::to_string(i)) + u"\n";
            // EXPECT, not ASSERT: an ASSERT would return from the lambda before printing turns
            // false, and the reader would loop for ever.
            EXPECT_EQ(printer.PrintNormal(PTR_S_RECEIPT, line), OPOS_SUCCESS) << i;
        }
        printing = false;
    });
    std::thread readerThread([&] {
        start.arrive_and_wait();
        // Reads go on through the whole printing and number at least kLeastReads: if printing ends
        // after 50 reads, 150 more follow.
        for (int reads = 0; printing.load() || reads < kLeastReads; ++reads) {
            const opos::Long state = printer.State();
            // A read may fall during a print or between two, so both states are right.
            EXPECT_TRUE(state == OPOS_S_IDLE || state == OPOS_S_BUSY) << state;
            EXPECT_TRUE(printer.Claimed());
            EXPECT_NE(printer.GetProperty("RecLineChars"), opos::PropertyValue(0));
        }
    });
    printerThread.join();
    readerThread.join();
    EXPECT_TRUE(m_sim.WaitForBytes("line " + std::to_string(kLines - 1) + "\n", 10s));
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(TimesReceived(m_sim, "line " + std::to_string(i) + "\n"), 1u) << i;
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
}

TEST_P(HostedOnVirtualPrinter, InteractiveCheckHealthRunsItsDialogWhereTheDrawerLives) {
    for (const opos::Threading threading :
         {opos::Threading::Hosted, opos::Threading::CallerThread}) {
        SCOPED_TRACE(threading == opos::Threading::Hosted ? "hosted" : "caller's thread");
        CScriptedDialogBackend backend;
        CScopedDialogBackend installed(&backend);
        // The simulator serves both passes, so the second starts with the first one's kick already
        // counted; each pass compares with its own starting count.
        const size_t kicksBefore = m_sim.CountCommands("drawer-kick");
        std::thread::id dialogThread;
        backend.Expect(kHostedCheckHealthDialog, [&](CDialogDriver& user) {
            dialogThread = std::this_thread::get_id();
            EXPECT_TRUE(user.Click(kHostedOpenCashDrawer));
            // The dialog stays open until the kick arrives, and only then is OK clicked.
            EXPECT_TRUE(user.WaitUntil(
                [&] { return m_sim.CountCommands("drawer-kick") == kicksBefore + 1; }, 10s));
            EXPECT_TRUE(user.Click(IDOK));
        });
        // Declared after the scripted backend, so it is destroyed before the backend is.
        opos::CashDrawer drawer(threading);
        ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
        ASSERT_EQ(drawer.ClaimDevice(1000), OPOS_SUCCESS);
        drawer.DeviceEnabled(true);
        ASSERT_EQ(drawer.ResultCode(), OPOS_SUCCESS);
        EXPECT_EQ(drawer.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
        // Compares two truths: the dialog must run on this thread in caller's-thread mode and on
        // another one when hosted.
        EXPECT_EQ(dialogThread == std::this_thread::get_id(),
                  threading == opos::Threading::CallerThread);
        EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, HostedOnVirtualPrinter, ::testing::Values(TcpTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
