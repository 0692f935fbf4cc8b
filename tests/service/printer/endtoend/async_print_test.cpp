// Asynchronous print calls through the control object: output identifiers and completion
// events in order, the idle event, a cover-open error answered with retry or clear, and
// ClearOutput while the printer gives no reply.
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

const std::string kCoverOpenError = "error " + std::to_string(OPOS_E_EXTENDED) + "/" +
                                    std::to_string(OPOS_EPTR_COVER_OPEN) + "/" +
                                    std::to_string(OPOS_EL_OUTPUT);

class AsyncPrint : public EndToEnd {
  protected:
    void GoAsync() { ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS); }
    // Queues one print and checks the identifier it got.
    void Queue(const std::u16string& data, LONG expectedId) {
        ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, data), OPOS_SUCCESS);
        EXPECT_EQ(Get(PIDX_OutputID), expectedId);
    }
};

TEST_F(AsyncPrint, JobsCompleteInOrderThenTheIdleEvent) {
    OpenRecording("");
    GoAsync();
    Queue(u"a\n", 1);
    Queue(u"b\n", 2);
    Queue(u"c\n", 3);
    // Replies are handled on this thread, which has not pumped yet.
    EXPECT_EQ(Get(PIDX_State), OPOS_S_BUSY);
    ASSERT_EQ(Set(PIDXPtr_FlagWhenIdle, TRUE), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDXPtr_FlagWhenIdle), TRUE);

    ASSERT_TRUE(PumpUntilEvent("status " + std::to_string(PTR_SUE_IDLE)));
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"complete 1", "complete 2", "complete 3", "status 1001"}));
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(Get(PIDXPtr_FlagWhenIdle), FALSE);
    ExpectSent(Transmission("61 0A") + " " + Transmission("62 0A") + " " + Transmission("63 0A"));
}

// The application closes the cover and answers retry: the job goes out again and completes.
TEST_F(AsyncPrint, CoverOpenErrorAnsweredWithRetryReprintsAndCompletes) {
    auto answer = std::make_shared<Gate>();
    OpenRecording("", [answer](opos::Long& response) {
        answer->Wait();
        response = OPOS_ER_RETRY;
    });
    GoAsync();
    m_sim.SetSensors({.coverOpen = true});
    Queue(u"abc\n", 1);
    ASSERT_TRUE(PumpUntilEvent(kCoverOpenError));
    EXPECT_EQ(Get(PIDX_State), OPOS_S_ERROR);
    EXPECT_EQ(Get(PIDXPtr_ErrorLevel), PTR_EL_RECOVERABLE);
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_ErrorString), u"Cover open");
    EXPECT_EQ(Get(PIDXPtr_ErrorStation), PTR_S_RECEIPT);
    EXPECT_EQ(Get(PIDXPtr_CoverOpen), TRUE);

    m_sim.SetSensors({});
    answer->Open();
    ASSERT_TRUE(PumpUntilEvent("complete 1"));
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"status 11", kCoverOpenError, "status 12", "complete 1"}));
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(Get(PIDXPtr_ErrorLevel), PTR_EL_NONE);
    EXPECT_EQ(m_printer.GetPropertyString(PIDXPtr_ErrorString), u"");
    // The retry asked for the status alone first, and wrote the job once the cover was shut.
    const std::string job = Transmission("61 62 63 0A");
    ExpectSent(job + " 1B 76 " + job);
}

// A clear answer drops every queued job: none completes, and the next job does.
TEST_F(AsyncPrint, CoverOpenErrorAnsweredWithClearDropsTheQueue) {
    OpenRecording("", [](opos::Long& response) { response = OPOS_ER_CLEAR; });
    GoAsync();
    m_sim.SetSensors({.coverOpen = true});
    Queue(u"a\n", 1);
    Queue(u"b\n", 2);
    Queue(u"c\n", 3);
    ASSERT_TRUE(PumpUntil(
        [&] { return m_events->Has(kCoverOpenError) && Get(PIDX_State) == OPOS_S_IDLE; }));
    EXPECT_EQ(Get(PIDXPtr_ErrorLevel), PTR_EL_NONE);

    m_sim.SetSensors({});
    Queue(u"d\n", 4);
    ASSERT_TRUE(PumpUntilEvent("complete 4"));
    for (const std::string& entry : Events())
        EXPECT_TRUE(entry.rfind("complete", 0) != 0 || entry == "complete 4") << entry;
}

// ClearOutput while the output thread waits for a reply that never comes: the queue goes at
// once and nothing of it completes later.
TEST_F(AsyncPrint, ClearOutputEmptiesTheQueueWithoutCompletions) {
    OpenRecording("");
    GoAsync();
    m_sim.SetMuted(true);
    Queue(u"a\n", 1);
    Queue(u"b\n", 2);
    Queue(u"c\n", 3);
    ASSERT_TRUE(m_sim.WaitForBytes(Hex(Transmission("61 0A")), 10s));
    EXPECT_EQ(Get(PIDX_State), OPOS_S_BUSY);
    EXPECT_EQ(m_printer.ClearOutput(), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);

    m_sim.SetMuted(false);
    Queue(u"d\n", 4);
    ASSERT_TRUE(PumpUntilEvent("complete 4"));
    EXPECT_EQ(Events(), std::vector<std::string>{"complete 4"});
    EXPECT_EQ(Get(PIDX_State), OPOS_S_IDLE);
}

// Leaving AsyncMode and releasing stop the output thread; a later claim in AsyncMode starts
// it again.
TEST_F(AsyncPrint, ReleaseAndClaimStopAndRestartTheOutputThread) {
    OpenRecording("");
    GoAsync();
    Queue(u"a\n", 1);
    ASSERT_TRUE(PumpUntilEvent("complete 1"));
    ASSERT_EQ(m_printer.ReleaseDevice(), OPOS_SUCCESS);
    ASSERT_EQ(m_printer.ClaimDevice(1000), OPOS_SUCCESS);
    m_printer.DeviceEnabled(true);
    EXPECT_EQ(Get(PIDXPtr_AsyncMode), TRUE);
    Queue(u"b\n", 2);
    ASSERT_TRUE(PumpUntilEvent("complete 2"));
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, FALSE), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"c\n"), OPOS_SUCCESS);
    EXPECT_EQ(Get(PIDX_OutputID), 2);
}

}  // namespace
}  // namespace qlpos::test
