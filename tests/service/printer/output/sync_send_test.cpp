// Synchronous output on a CLan to the virtual printer: the bytes and ESC v in one go, State busy
// only for the call, the busy refusal, a printer that does not answer, and bytes the port did
// not take.
#include <errno.h>

#include "tests/service/printer/output/output_fixture.h"
#include "tests/support/comm_faults.h"

namespace qlpos::test {
namespace {

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(OutputEngineTest, SynchronousSendWritesTheJobThenAsksForStatus) {
    EXPECT_EQ(m_engine.SubmitOutput(Job(1).data(), static_cast<DWORD>(Job(1).size())),
              OPOS_SUCCESS);
    EXPECT_EQ(m_printer.Received(), Concat(Job(1), kStatusRequest));
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_host.Log(), (Timeline{"state 3", "state 2"}));
    EXPECT_FALSE(m_engine.AwaitingSyncStatus());
}

TEST_F(OutputEngineTest, StatusRequestAloneWithCountZero) {
    EXPECT_EQ(m_engine.SendAndWaitStatus(nullptr, 0), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.Received(), kStatusRequest);
}

TEST_F(OutputEngineTest, SilentPrinterTimesOutAndRestoresStateWithoutAnEvent) {
    m_engine.SetStatusReplyLimit(200);
    m_printer.SetMuted(true);
    m_host.resultCode = 4242;  // the calling print operation sets ResultCode, not the send
    const Bytes job = Job(1);
    EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_E_TIMEOUT);
    EXPECT_EQ(m_host.state.load(), OPOS_S_IDLE);
    EXPECT_EQ(m_host.Log(), (Timeline{"state 3", "state 2"}));
    EXPECT_EQ(m_host.resultCode.load(), 4242);
    EXPECT_FALSE(m_engine.AwaitingSyncStatus());
}

// A reply that comes after the send gave up belongs to nobody: it neither changes ResultCode
// nor is taken from the ring on the reader thread (the window discards it).
TEST_F(OutputEngineTest, LateReplyAfterTimeOutChangesNothing) {
    m_engine.SetStatusReplyLimit(100);
    m_printer.SetReplyDelay(std::chrono::milliseconds(600));
    const Bytes job = Job(1);
    EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_E_TIMEOUT);
    m_host.resultCode = 4242;
    ASSERT_TRUE(m_printer.WaitForStatusReplies(1, kPatience));
    EXPECT_GE(m_window->Drains(1), 1);
    EXPECT_EQ(m_host.resultCode.load(), 4242);
    EXPECT_EQ(m_port->RingCount(), 0u);
    EXPECT_TRUE(m_host.Events().empty());
}

TEST_F(OutputEngineTest, ErrorStateIsClearedForTheSendAndRestoredAfter) {
    m_host.state = OPOS_S_ERROR;
    m_host.SetOutputError(PTR_EL_FATAL, kErrorNoResponse);
    EXPECT_EQ(m_engine.SendAndWaitStatus(nullptr, 0), OPOS_SUCCESS);
    EXPECT_EQ(m_host.Log(), (Timeline{"state 3", "state 4"}));
    EXPECT_EQ(m_host.ErrorLevel(), PTR_EL_NONE);
    EXPECT_EQ(m_host.ErrorString(), u"");
}

TEST_F(OutputEngineTest, BusyPrinterRefusesSynchronousOutputAndSendsNothing) {
    m_host.state = OPOS_S_BUSY;
    m_engine.SetImmediateMark();
    EXPECT_EQ(m_engine.SendAndWaitStatus(Job(1).data(), static_cast<DWORD>(Job(1).size())),
              OPOS_E_BUSY);
    EXPECT_FALSE(m_engine.ImmediateMark());
    // Nothing went out: the next exchange is all the printer has.
    m_host.state = OPOS_S_IDLE;
    EXPECT_EQ(m_engine.SendAndWaitStatus(nullptr, 0), OPOS_SUCCESS);
    EXPECT_EQ(m_printer.Received(), kStatusRequest);
}

// A send the port does not take whole cannot be answered: it fails at once, long before the
// reply limit, with State back to what it was; the next send goes through.
TEST_F(OutputEngineTest, SendThePortDidNotTakeWholeFailsAtOnce) {
    struct Case {
        const char* name;
        std::function<void(CCommFaults&)> fault;
    };
    const Case cases[] = {
        {"SendFails", [](CCommFaults& f) { f.Fail("send", EPIPE, 1, 1); }},
        {"SendTakesThreeBytesThenTimesOut",
         [](CCommFaults& f) {
             f.Short("send", 3, 1, 1);
             f.Fail("send", EAGAIN, 2, 1);
         }},
    };
    m_engine.SetStatusReplyLimit(COutputEngine::kStatusReplyLimitMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCommFaults faults;
        c.fault(faults);
        m_host.ClearLog();
        const Bytes job = Job(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())),
                  OPOS_E_FAILURE);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(m_host.Log(), (Timeline{"state 3", "state 2"}));
        EXPECT_FALSE(m_engine.AwaitingSyncStatus());
        EXPECT_TRUE(m_host.Events().empty());
        EXPECT_EQ(m_engine.SubmitOutput(job.data(), static_cast<DWORD>(job.size())), OPOS_SUCCESS);
    }
}

}  // namespace
}  // namespace qlpos::test
