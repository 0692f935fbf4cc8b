// Retries into a fault on a CLan to the virtual printer, the application answering every error
// with retry at once (the default answer): the job is not written again while a printer fault
// lasts, only status requests alone, paced; once a reply shows the fault gone the job is written
// once and completes. ClearOutput ends the asking at once. A fault that persists, a write that
// fails included, raises its ErrorEvent again no sooner than the error interval after the last.
// A job is not written into a link that is down; it goes once the link is back.
#include <errno.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/service/printer/output/output_fixture.h"
#include "tests/support/comm_faults.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

// Status requests of a retry into a fault are this far apart in these tests, and output
// ErrorEvents at least this far (both scaled down from the printer's 250 ms and 1 s).
constexpr DWORD kTestProbeMs = 40;
constexpr DWORD kTestErrorIntervalMs = 200;

struct PrinterFaultCase {
    const char* name;
    sim::SensorState sensors;
    const char* error;
};

const PrinterFaultCase kPrinterFaults[] = {
    {"cover open", {true, false, false}, "error 114/201/1"},
    {"paper empty", {false, true, false}, "error 114/203/1"},
};

class RetryTest : public OutputEngineTest {
  protected:
    // Every output error is answered with retry as soon as it is queued.
    void AnswerRetryAlways() {
        m_host.onEvent = [this](const EventRecord& record) {
            if (record.kind == EventKind::Error)
                m_window->Answer(OPOS_ER_RETRY);
        };
    }
    // The times of the ErrorEvents, as they are queued.
    void AnswerRetryAlwaysAndTimeErrors() {
        m_host.onEvent = [this](const EventRecord& record) {
            if (record.kind != EventKind::Error)
                return;
            {
                CLock lock(m_timesLock);
                m_errorTimes.push_back(std::chrono::steady_clock::now());
            }
            m_window->Answer(OPOS_ER_RETRY);
        };
    }
    std::vector<std::chrono::steady_clock::time_point> ErrorTimes() {
        CLock lock(m_timesLock);
        return m_errorTimes;
    }
    LONG Submit(const Bytes& bytes) {
        return m_engine.SubmitOutput(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Waits until the port has found its link gone.
    static bool PumpUntilLinkDown(const CPort& port) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (port.LinkUp() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return !port.LinkUp();
    }
    std::size_t Count(const std::string& entry) const {
        const Timeline events = m_host.Events();
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), entry));
    }

    CMutex m_timesLock;
    std::vector<std::chrono::steady_clock::time_point> m_errorTimes GUARDED_BY(m_timesLock);
};

TEST_F(RetryTest, RetryIntoAPrinterFaultAsksForTheStatusAloneAndSendsTheJobOnceItIsGone) {
    AnswerRetryAlways();
    for (const PrinterFaultCase& fault : kPrinterFaults) {
        SCOPED_TRACE(fault.name);
        m_engine.SetProbeInterval(kTestProbeMs);
        m_engine.SetErrorInterval(kTestErrorIntervalMs);
        m_printer.SetSensors(fault.sensors);
        if (!m_engine.OutputThreadRunning())
            GoAsync();
        const Bytes job = Job(static_cast<int>(&fault - kPrinterFaults) + 1);
        const std::size_t before = m_printer.CountCommands("status-request");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Submit(job), OPOS_SUCCESS);

        // The job and then ten requests alone: paced, never the job again.
        ASSERT_TRUE(WaitForRequests(before + 11));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(Occurrences(job), 1u);
        EXPECT_GE(took, 9 * std::chrono::milliseconds(kTestProbeMs));
        EXPECT_GE(Count(fault.error), 1u);

        // Gone: the next reply lets the job go out once more, and it completes.
        m_printer.SetSensors({});
        const LONG id = m_engine.OutputID();
        ASSERT_TRUE(m_host.WaitFor("complete " + std::to_string(id)));
        EXPECT_EQ(Occurrences(job), 2u);
        EXPECT_EQ(Count("complete " + std::to_string(id)), 1u);
        ASSERT_TRUE(m_host.WaitFor("state 2"));
        m_window->Run([] {});
        EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
        m_host.ClearLog();
    }
}

TEST_F(RetryTest, ClearOutputEndsTheAskingAtOnce) {
    m_engine.SetProbeInterval(kTestProbeMs);
    AnswerRetryAlways();
    m_printer.SetSensors({true, false, false});
    GoAsync();
    ASSERT_EQ(Submit(Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(WaitForRequests(3));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_engine.ClearOutput(), OPOS_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_engine.QueuedJobs(), 0u);

    // No more requests: at most one that was on its way as the clear came.
    const std::size_t atClear = m_printer.CountCommands("status-request");
    EXPECT_FALSE(m_printer.WaitForCommands("status-request", atClear + 2,
                                           10 * std::chrono::milliseconds(kTestProbeMs)));
    EXPECT_EQ(Occurrences(Job(1)), 1u);
    EXPECT_EQ(Count("complete 1"), 0u);
}

struct PersistentFaultCase {
    const char* name;
    std::function<void(sim::CVirtualPrinter&, CCommFaults&)> apply;
    const char* error;
};

const PersistentFaultCase kPersistentFaults[] = {
    {"cover open", [](sim::CVirtualPrinter& p, CCommFaults&) { p.SetSensors({true}); },
     "error 114/201/1"},
    {"paper empty",
     [](sim::CVirtualPrinter& p, CCommFaults&) {
         p.SetSensors({false, true});
     },
     "error 114/203/1"},
    {"write fails", [](sim::CVirtualPrinter&, CCommFaults& f) { f.Fail("send", ECONNRESET); },
     "error 111/0/1"},
};

TEST_F(RetryTest, AFaultThatPersistsRaisesItsErrorEventAtMostOncePerInterval) {
    AnswerRetryAlwaysAndTimeErrors();
    for (const PersistentFaultCase& fault : kPersistentFaults) {
        SCOPED_TRACE(fault.name);
        m_engine.SetProbeInterval(kTestProbeMs);
        m_engine.SetErrorInterval(kTestErrorIntervalMs);
        if (!m_engine.OutputThreadRunning())
            GoAsync();
        {
            CCommFaults faults;
            fault.apply(m_printer, faults);
            ASSERT_EQ(Submit(Job(1)), OPOS_SUCCESS);
            // Four events: the first at once, each later one an interval after the one before.
            ASSERT_TRUE(m_host.WaitForCount(fault.error, 4));
            const auto times = ErrorTimes();
            // The engine decides each report an interval after the one before; the times here
            // are taken as the events are queued, a moment later, which a loaded machine can
            // stretch for one event and not the next: a quarter of the interval is left for
            // that (a storm would put them microseconds apart).
            for (std::size_t i = 1; i < times.size(); ++i) {
                EXPECT_GE(times[i] - times[i - 1],
                          std::chrono::milliseconds(kTestErrorIntervalMs * 3 / 4))
                    << "between events " << i << " and " << i + 1;
            }
            // The calls made meanwhile were paced, not a loop as fast as the answers come. The
            // events are counted from the log, which records each before its time is taken.
            const unsigned sends = faults.Calls("send");
            EXPECT_LE(sends, 2 * Count(fault.error) + 2);
            EXPECT_EQ(m_engine.ClearOutput(), OPOS_SUCCESS);
        }
        m_printer.SetSensors({});
        m_window->Run([] {});
        {
            CLock lock(m_timesLock);
            m_errorTimes.clear();
        }
        m_host.ClearLog();
    }
}

// A reply that did not come in time: the printer may have taken the job all the same. The retry
// asks for the status alone, and its reply completes the job, which is not sent again.
struct LateReplyCase {
    const char* name;
    std::function<void(sim::CVirtualPrinter&)> apply;
    std::size_t lost;  // status requests the printer leaves unanswered
};

constexpr DWORD kTestReplyLimitMs = 200;

// The late reply comes last: the virtual printer sends it after the retry's own reply, and a
// job queued next could take it for its own.
const LateReplyCase kLateReplies[] = {
    {"the reply is lost", [](sim::CVirtualPrinter& p) { p.IgnoreStatusRequests(1); }, 1},
    {"the reply comes late",
     [](sim::CVirtualPrinter& p) {
         p.SetReplyDelay(std::chrono::milliseconds(kTestReplyLimitMs * 2));
     },
     0},
};

TEST_F(RetryTest, ARetryAfterATimeOutAsksFirstAndCompletesTheJobThePrinterTook) {
    m_engine.SetStatusReplyLimit(kTestReplyLimitMs);
    m_engine.SetProbeInterval(kTestProbeMs);
    m_engine.SetErrorInterval(kTestErrorIntervalMs);
    // The fault goes as the application answers.
    m_host.onEvent = [this](const EventRecord& record) {
        if (record.kind != EventKind::Error)
            return;
        m_printer.SetReplyDelay(0ms);
        m_window->Answer(OPOS_ER_RETRY);
    };
    GoAsync();
    std::size_t lost = 0;
    for (const LateReplyCase& c : kLateReplies) {
        SCOPED_TRACE(c.name);
        lost += c.lost;
        c.apply(m_printer);
        const Bytes job = Job(static_cast<int>(&c - kLateReplies) + 1);
        ASSERT_EQ(Submit(job), OPOS_SUCCESS);
        const std::string completion = "complete " + std::to_string(m_engine.OutputID());
        ASSERT_TRUE(m_host.WaitFor(completion));
        EXPECT_EQ(Occurrences(job), 1u);
        EXPECT_EQ(Count(completion), 1u);
        EXPECT_EQ(Count("error 112/0/1"), 1u);
        // Every reply on its way has come before the next case.
        ASSERT_TRUE(m_printer.WaitForStatusReplies(m_printer.CountCommands("status-request") - lost,
                                                   kPatience));
        m_window->Run([] {});
        m_host.ClearLog();
    }
}

// A port that counts the writes it is given.
class CountingWrites : public CLan {
  public:
    using CLan::CLan;
    DWORD Write(const BYTE* data, DWORD length) override {
        ++m_writes;
        return CLan::Write(data, length);
    }
    int Writes() const { return m_writes.load(); }

  private:
    std::atomic<int> m_writes{0};
};

// The printer switched off with a job queued: while the link is down the job is not written
// (the port is only asked to make the link again), the ErrorEvents come no sooner than the
// interval apart although every one is answered with retry at once, and once the printer
// listens again the job goes out once and completes.
TEST_F(RetryTest, AJobWaitsForALinkThatIsDownInsteadOfBeingWrittenIntoIt) {
    m_port->DetachPrinterWindow(m_window->Get());
    m_port->Close();
    const std::uint16_t number = m_printer.TcpPort();
    CountingWrites port(u"127.0.0.1", number);
    ASSERT_TRUE(port.Attach(m_window->Get(), PORT_CLIENT_PRINTER));
    m_host.port = &port;
    m_engine.SetErrorInterval(kTestErrorIntervalMs);
    AnswerRetryAlwaysAndTimeErrors();
    GoAsync();

    m_printer.Stop();
    ASSERT_TRUE(PumpUntilLinkDown(port));
    const int writesBefore = port.Writes();
    ASSERT_EQ(Submit(Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitForCount("error 111/0/1", 4));
    const auto times = ErrorTimes();
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(kTestErrorIntervalMs - 1))
            << "between events " << i << " and " << i + 1;
    }
    EXPECT_EQ(port.Writes(), writesBefore) << "the job was written into the dead link";

    ASSERT_TRUE(m_printer.StartTcp(number)) << m_printer.LastError();
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    EXPECT_EQ(Occurrences(Job(1)), 1u);
    EXPECT_EQ(Count("complete 1"), 1u);
    m_engine.StopOutputThread();
    port.DetachPrinterWindow(m_window->Get());
    port.Close();
    m_host.port = m_port.get();
}

}  // namespace
}  // namespace qlpos::test
