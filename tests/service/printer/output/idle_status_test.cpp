// Idle status queries: an enabled printer that prints nothing is asked for its status at an
// interval, reports each sensor change once and a printer that stops answering, and never has a
// query's reply taken for a print's.
#include <chrono>

#include "service/printer/output/idle_status.h"
#include "tests/service/printer/output/output_fixture.h"

namespace qlpos::test {
namespace {

using sim::SensorState;
using std::chrono::milliseconds;

// Short, so that the tests see many queries; nothing waits for a whole interval.
constexpr DWORD kIdleIntervalMs = 20;

struct IdleStep {
    const char* what;
    SensorState sensors;
    Timeline events;
    bool coverOpen, recEmpty, recNearEnd;
};

// The fixture's model has all three sensors: the paper coming back is reported by its near-end
// sensor going off.
const IdleStep kIdleSteps[] = {
    {"the paper nears its end", {.nearEnd = true}, {"status 25"}, false, false, true},
    {"it runs out", {.paperEmpty = true, .nearEnd = true}, {"status 24"}, false, true, true},
    {"a new roll", {}, {"status 26"}, false, false, false},
    {"the cover opens", {.coverOpen = true}, {"status 11"}, true, false, false},
    {"the cover closes", {}, {"status 12"}, false, false, false},
};

class IdleStatusTest : public OutputEngineTest {
  protected:
    void TearDown() override {
        m_poller.Stop();
        OutputEngineTest::TearDown();
    }
    // Waits until count more queries than now have reached the printer: the replies to all but
    // the last of them have been handled by then (a query goes out only after the one before
    // it ended).
    bool WaitForMoreRequests(std::size_t count) {
        return WaitForRequests(m_printer.CountCommands("status-request") + count);
    }

    CIdleStatusPoller m_poller{m_host, m_engine, m_status};
};

TEST_F(IdleStatusTest, AnIdlePrinterReportsEachSensorChangeOnceWithoutPrinting) {
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "AsyncMode" : "synchronous");
        m_status.Reset();
        m_printer.SetSensors({});
        if (async)
            GoAsync();
        ASSERT_TRUE(m_poller.Start(kIdleIntervalMs));
        for (const IdleStep& step : kIdleSteps) {
            SCOPED_TRACE(step.what);
            m_host.ClearLog();
            m_printer.SetSensors(step.sensors);
            ASSERT_TRUE(m_host.WaitFor(step.events.back()));
            // Further replies with the same sensors change nothing.
            ASSERT_TRUE(WaitForMoreRequests(3));
            EXPECT_EQ(m_host.Events(), step.events);
            EXPECT_EQ(m_status.CoverOpen(), step.coverOpen);
            EXPECT_EQ(m_status.RecEmpty(), step.recEmpty);
            EXPECT_EQ(m_status.RecNearEnd(), step.recNearEnd);
        }
        m_poller.Stop();
    }
    // Nothing but status requests went to the printer, and State never left idle.
    const Bytes received = m_printer.Received();
    EXPECT_EQ(received.size(), 2 * m_printer.CountCommands("status-request"));
    EXPECT_EQ(m_poller.Queries(), m_printer.CountCommands("status-request"));
    for (const std::string& entry : m_host.Log())
        EXPECT_EQ(entry.rfind("state ", 0), std::string::npos) << entry;
}

// A printer that stops answering is told to power reporting, whose events come only with
// PowerNotify enabled (the fake host's power reporting raises none, as with PowerNotify
// disabled): the poller itself raises no power event, going or coming back.
TEST_F(IdleStatusTest, APrinterThatStopsAnsweringIsToldToPowerReportingAndRaisesNothingItself) {
    m_poller.SetReplyLimit(100);
    ASSERT_TRUE(m_poller.Start(kIdleIntervalMs));
    ASSERT_TRUE(WaitForMoreRequests(2));
    EXPECT_EQ(m_host.Events(), Timeline{});

    m_printer.SetMuted(true);
    // The reply limit has passed for all but the last of these queries.
    ASSERT_TRUE(WaitForMoreRequests(3));
    EXPECT_FALSE(m_status.Answering());
    EXPECT_GE(m_host.silences.load(), 2);
    EXPECT_EQ(m_host.Events(), Timeline{});

    // It answers again, with its paper gone meanwhile: only the paper is reported.
    const int answersBefore = m_host.answers.load();
    m_printer.SetSensors({.paperEmpty = true});
    m_printer.SetMuted(false);
    ASSERT_TRUE(m_host.WaitFor("status 24"));
    ASSERT_TRUE(WaitForMoreRequests(3));
    EXPECT_EQ(m_host.Events(), Timeline{"status 24"});
    EXPECT_GT(m_host.answers.load(), answersBefore);
    EXPECT_TRUE(m_status.Answering());
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
}

// A query asked just before a print must not answer for the print. The printer answers each
// request 30 ms after it came, with the sensors as they were then: each query goes out while the
// paper is out, and the paper is back before the print starts. A print that took the query's
// reply would find the paper gone.
TEST_F(IdleStatusTest, APrintThatStartsWhileAQueryIsOutTakesItsOwnReply) {
    m_printer.SetReplyDelay(std::chrono::milliseconds(30));
    ASSERT_TRUE(m_poller.Start(1));
    const auto queryWithPaperOut = [this] {
        m_printer.SetSensors({.paperEmpty = true});
        ASSERT_TRUE(WaitForMoreRequests(1));
        m_printer.SetSensors({});
    };
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(queryWithPaperOut());
        const Bytes job = Job(i);
        EXPECT_EQ(m_engine.SendAndWaitStatus(job.data(), static_cast<DWORD>(job.size())),
                  OPOS_SUCCESS);
        EXPECT_FALSE(m_status.RecEmpty());
    }

    GoAsync();
    m_host.ClearLog();
    Timeline completions;
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(queryWithPaperOut());
        const Bytes job = Job(i);
        ASSERT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
        completions.push_back("complete " + std::to_string(i));
        ASSERT_TRUE(m_host.WaitFor(completions.back()));
        EXPECT_FALSE(m_status.RecEmpty());
    }
    for (const std::string& entry : m_host.Events())
        EXPECT_EQ(entry.rfind("error", 0), std::string::npos) << entry;
    EXPECT_EQ(m_engine.QueuedJobs(), 0u);
}

}  // namespace
}  // namespace qlpos::test
