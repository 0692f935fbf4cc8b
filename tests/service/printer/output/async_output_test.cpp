// Asynchronous output on a CLan to the virtual printer: jobs numbered and completed in order,
// the idle rule, cover-open errors answered with retry or clear, ClearOutput while a reply is
// on its way, a printer that stops answering on a Bluetooth link, and a job the port did not
// take.
#include <errno.h>

#include <algorithm>

#include "tests/service/printer/output/output_fixture.h"
#include "tests/support/comm_faults.h"

namespace qlpos::test {
namespace {

LONG Submit(COutputEngine& engine, const Bytes& bytes) {
    return engine.SubmitOutput(bytes.data(), static_cast<DWORD>(bytes.size()));
}

Timeline States(const Timeline& log) {
    Timeline states;
    std::copy_if(log.begin(), log.end(), std::back_inserter(states),
                 [](const std::string& entry) { return entry.rfind("state ", 0) == 0; });
    return states;
}

size_t IndexOf(const Timeline& log, const std::string& entry) {
    return static_cast<size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

TEST_F(OutputEngineTest, ThreeJobsAreNumberedAndCompletedInOrderThenIdle) {
    GoAsync();
    m_host.flagWhenIdle = true;
    m_window->Hold();  // the replies wait in the ring until all three are queued
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Submit(m_engine, Job(n)), OPOS_SUCCESS);
        EXPECT_EQ(m_engine.OutputID(), n);
    }
    EXPECT_EQ(m_host.state.load(), OPOS_S_BUSY);
    m_window->Release();

    ASSERT_TRUE(m_host.WaitFor("status 1001"));
    const Timeline log = m_host.Log();
    EXPECT_EQ(m_host.Events(), (Timeline{"complete 1", "complete 2", "complete 3", "status 1001"}));
    // Busy from the first job until the last one completes, and only then.
    EXPECT_EQ(States(log), (Timeline{"state 3", "state 2"}));
    EXPECT_GT(IndexOf(log, "state 2"), IndexOf(log, "complete 2"));
    EXPECT_FALSE(m_host.flagWhenIdle.load());
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_engine.QueuedJobs(), 0u);
    // Each job went out once, followed by its status request.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Occurrences(Job(n)), 1u);
    EXPECT_EQ(m_printer.CountCommands("status-request"), 3u);
}

TEST_F(OutputEngineTest, CoverOpenErrorThenRetryPrintsTheJobAgainAndCompletesIt) {
    m_printer.SetSensors({true, false, false});
    GoAsync();
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("error 114/201/1"));
    EXPECT_EQ(m_host.state.load(), OPOS_S_ERROR);
    EXPECT_EQ(m_host.ErrorLevel(), PTR_EL_RECOVERABLE);
    EXPECT_EQ(m_host.ErrorString(), u"Cover open");
    EXPECT_TRUE(m_status.CoverOpen());
    EXPECT_TRUE(m_engine.AwaitingAsyncStatus());  // the job waits for the answer

    m_printer.SetSensors({});
    m_window->Answer(OPOS_ER_RETRY);
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    EXPECT_EQ(m_host.Events(),
              (Timeline{"status 11", "error 114/201/1", "status 12", "complete 1"}));
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_host.ErrorLevel(), PTR_EL_NONE);
    EXPECT_EQ(m_host.ErrorString(), u"");
    EXPECT_EQ(Occurrences(Job(1)), 2u);
}

TEST_F(OutputEngineTest, PaperEmptyErrorThenClearEmptiesTheQueueWithoutCompletions) {
    m_printer.SetSensors({false, true, false});
    GoAsync();
    m_host.flagWhenIdle = true;
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    EXPECT_EQ(Submit(m_engine, Job(2)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("error 114/203/1"));
    EXPECT_EQ(m_host.ErrorString(), u"Out of receipt paper");

    m_window->Answer(OPOS_ER_CLEAR);
    ASSERT_TRUE(m_host.WaitFor("status 1001"));
    m_window->Run([] {});
    EXPECT_EQ(m_host.Events(),
              (Timeline{"status 24", "error 114/203/1", "remove-errors", "status 1001"}));
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_host.ErrorLevel(), PTR_EL_NONE);
    EXPECT_EQ(m_engine.QueuedJobs(), 0u);
    EXPECT_FALSE(m_engine.AwaitingAsyncStatus());
    EXPECT_EQ(Occurrences(Job(2)), 0u);  // cleared before it was ever sent
}

TEST_F(OutputEngineTest, ClearOutputWhileAReplyIsOnItsWayLeavesTheLateReplyNothingToComplete) {
    GoAsync();
    m_printer.SetSensors({false, false, true});  // the late reply shows itself through RecNearEnd
    m_window->Hold();
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(WaitForRequests(1));  // the thread now waits for the reply

    EXPECT_EQ(m_engine.ClearOutput(), OPOS_SUCCESS);
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_engine.QueuedJobs(), 0u);
    m_window->Release();
    ASSERT_TRUE(m_host.WaitFor("status 25"));
    m_window->Run([] {});
    EXPECT_EQ(m_host.Events(), (Timeline{"remove-errors", "status 25"}));
    EXPECT_EQ(States(m_host.Log()), (Timeline{"state 3", "state 2"}));
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
}

TEST_F(OutputEngineTest, NoResponseOnBluetoothClosesTheLinkAndRetryReattaches) {
    m_host.bluetooth = true;
    m_engine.SetStatusReplyLimit(200);
    m_printer.SetMuted(true);
    GoAsync();
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("error 112/0/1"));
    EXPECT_EQ(m_host.state.load(), OPOS_S_ERROR);
    EXPECT_EQ(m_host.ErrorLevel(), PTR_EL_FATAL);
    EXPECT_EQ(m_host.ErrorString(), u"No response from device");
    EXPECT_EQ(m_port->OpenCount(), 0u);
    EXPECT_EQ(m_port->PrinterWindow(), nullptr);
    EXPECT_TRUE(m_engine.PrinterDetached());

    m_printer.SetMuted(false);
    m_window->Answer(OPOS_ER_RETRY);
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    EXPECT_TRUE(m_printer.WaitForConnections(2, kPatience));
    EXPECT_EQ(m_port->OpenCount(), 1u);
    EXPECT_FALSE(m_engine.PrinterDetached());
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_host.Events(), (Timeline{"error 112/0/1", "complete 1"}));
}

TEST_F(OutputEngineTest, NoResponseOnOtherLinksKeepsThePortAndReportsOnce) {
    m_engine.SetStatusReplyLimit(200);
    m_printer.IgnoreStatusRequests(1);
    GoAsync();
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("error 112/0/1"));
    EXPECT_EQ(m_port->OpenCount(), 1u);
    EXPECT_FALSE(m_engine.PrinterDetached());
    m_window->Answer(OPOS_ER_RETRY);
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    EXPECT_EQ(m_host.Events(), (Timeline{"error 112/0/1", "complete 1"}));
}

// A job the port did not take is reported at once, not after the reply limit; the job stays
// queued, and a retry sends it again and completes it.
TEST_F(OutputEngineTest, JobThePortDidNotTakeIsReportedAtOnceAndRetried) {
    m_engine.SetStatusReplyLimit(COutputEngine::kStatusReplyLimitMs);
    GoAsync();
    CCommFaults faults;
    faults.Fail("send", ECONNRESET, 1, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("error 111/0/1"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(m_host.state.load(), OPOS_S_ERROR);
    EXPECT_EQ(m_host.ErrorLevel(), PTR_EL_FATAL);
    EXPECT_EQ(m_host.ErrorString(), kErrorNotSent);
    EXPECT_EQ(m_engine.QueuedJobs(), 1u);
    EXPECT_EQ(Occurrences(Job(1)), 0u);

    m_window->Answer(OPOS_ER_RETRY);
    ASSERT_TRUE(m_host.WaitFor("complete 1"));
    EXPECT_EQ(Occurrences(Job(1)), 1u);
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_host.Events(), (Timeline{"error 111/0/1", "complete 1"}));
}

TEST_F(OutputEngineTest, EventsAreDroppedWhileDisabledButStateStillChanges) {
    m_host.enabled = false;
    m_host.flagWhenIdle = true;
    GoAsync();
    EXPECT_EQ(Submit(m_engine, Job(1)), OPOS_SUCCESS);
    ASSERT_TRUE(m_host.WaitFor("state 2"));
    EXPECT_TRUE(m_host.Events().empty());
    EXPECT_FALSE(m_host.flagWhenIdle.load());
}

}  // namespace
}  // namespace qlpos::test
