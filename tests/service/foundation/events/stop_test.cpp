// Stopping delivery: bounded while the application's handler holds a call open, nothing
// delivered, posted or asked of the owner afterwards, and the sink's state and the control
// object kept until the thread has really ended.
#include <atomic>
#include <chrono>
#include <thread>

#include "service/foundation/module.h"
#include "tests/service/foundation/events/sink_fixture.h"

namespace qlpos::test {
namespace {

using Values = std::vector<LONG>;

// The module lock of a thread that outlived its stop goes as the thread's very last act, after
// everything a test can wait on; this waits for it.
bool WaitForModuleLocks(LONG count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (TheApp().LockCount() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(SinkTest, StopOfAnIdleThreadEndsItAndLetsTheControlObjectAndTheModuleGo) {
    const LONG locks = TheApp().LockCount();
    MakeSink();
    m_sink->QueueEvent(EventRecord::OutputComplete(1));
    ASSERT_TRUE(m_control->WaitForCalls(1));
    EXPECT_EQ(TheApp().LockCount(), locks + 1) << "a running delivery thread holds the module";
    EXPECT_TRUE(m_sink->StopDelivery());
    // Once the stop has seen the end, nothing of the thread is left.
    EXPECT_EQ(m_control->Refs(), 1u);
    EXPECT_EQ(TheApp().LockCount(), locks);
    EXPECT_FALSE(m_sink->QueueEvent(EventRecord::OutputComplete(2)));
    EXPECT_FALSE(m_sink->StartDelivery());
    EXPECT_EQ(m_sink->QueuedCount(), 0u);
}

TEST_F(SinkTest, StopBeforeStartDropsTheQueueAndTheControlObject) {
    MakeSink(nullptr, false);
    m_sink->QueueEvent(EventRecord::OutputComplete(1));
    EXPECT_TRUE(m_sink->StopDelivery());
    EXPECT_EQ(m_control->Refs(), 1u);
    EXPECT_FALSE(m_sink->StartDelivery());
    EXPECT_TRUE(m_control->Calls().empty());
}

// Counts hook calls made after the test says the stop has returned.
class CWatchingOwner final : public IEventSinkOwner {
  public:
    bool ReadyFor(const EventRecord&) const override {
        Note();
        return true;
    }
    void BeforeDelivery(const EventRecord&) override { Note(); }
    bool ClearedBy(const EventRecord& record) const override {
        Note();
        return IsInputEvent(record);
    }
    void OnCleared() override { Note(); }
    bool PostsErrorResponse(LONG) const override {
        Note();
        return true;
    }
    void Note() const {
        if (stopped)
            ++lateCalls;
    }
    std::atomic<bool> stopped{false};
    mutable std::atomic<int> lateCalls{0};
};

TEST_F(SinkTest, StopWhileTheHandlerHoldsACallOpenReturnsWithinItsLimit) {
    const LONG locks = TheApp().LockCount();
    CWatchingOwner owner;
    m_control->BlockCall(0);
    m_control->AnswerErrors([](const InvokeCall&) { return OPOS_ER_CLEAR; });
    MakeSink(&owner);
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_INPUT));
    m_sink->QueueEvent(EventRecord::Data(101, {}));
    ASSERT_TRUE(m_control->WaitForCalls(1));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_sink->StopDelivery());
    const auto waited = std::chrono::steady_clock::now() - start;
    owner.stopped = true;
    // The limit is 1000 ms; the slack is for a loaded machine, not for the code.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));

    // The owner's object and the sink may go now; the thread still sits in the handler.
    std::weak_ptr<EventSink> watch = m_sink;
    m_sink.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_GE(m_control->Refs(), 2u) << "the thread must keep the control object";
    EXPECT_EQ(TheApp().LockCount(), locks + 1) << "the thread must keep the module";

    m_control->Unblock();
    ASSERT_TRUE(m_control->WaitForReturns(1));
    ASSERT_TRUE(m_control->WaitForRefs(1)) << "the thread did not end";
    EXPECT_TRUE(WaitForModuleLocks(locks));
    // Nothing after the stop: no further call, no answer posted, no hook.
    EXPECT_EQ(m_control->Calls().size(), 1u);
    PumpPending();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_EQ(owner.lateCalls.load(), 0);
}

TEST_F(SinkTest, DestroyingTheSinkWithoutAStopEndsDelivery) {
    MakeSink();
    m_sink->QueueEvent(EventRecord::StatusUpdate(PTR_SUE_IDLE));
    ASSERT_TRUE(m_control->WaitForCalls(1));
    m_sink.reset();
    EXPECT_EQ(m_control->Refs(), 1u);
}

TEST_F(SinkTest, StopFromInsideTheHandlerDoesNotWaitForItself) {
    const LONG locks = TheApp().LockCount();
    MakeSink();
    std::atomic<BOOL> stopped{TRUE};
    std::chrono::steady_clock::duration waited{};
    m_control->OnInvoke([&, sink = m_sink.get()](const InvokeCall&) {
        const auto start = std::chrono::steady_clock::now();
        stopped = sink->StopDelivery();
        waited = std::chrono::steady_clock::now() - start;
    });
    m_sink->QueueEvent(EventRecord::Error(OPOS_E_FAILURE, 0, OPOS_EL_OUTPUT));
    m_sink->QueueEvent(EventRecord::OutputComplete(2));
    ASSERT_TRUE(m_control->WaitForReturns(1));
    ASSERT_TRUE(m_control->WaitForRefs(1));
    EXPECT_TRUE(WaitForModuleLocks(locks));
    EXPECT_FALSE(stopped.load());
    EXPECT_LT(waited, std::chrono::milliseconds(500));
    EXPECT_EQ(m_control->Calls().size(), 1u);
    PumpPending();
    EXPECT_TRUE(m_answers.empty());
}

TEST_F(SinkTest, ProducersRacingAStopNeitherCrashNorDeliverAfterIt) {
    MakeSink();
    std::atomic<bool> go{true};
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([&, sink = m_sink] {
            for (LONG i = 0; go; ++i) {
                sink->QueueEvent(EventRecord::StatusUpdate(i));
                sink->RemoveEvents(IsOutputError);
                if (!sink->QueueEvent(EventRecord::Error(OPOS_E_TIMEOUT, 0, OPOS_EL_OUTPUT)))
                    break;
            }
        });
    }
    ASSERT_TRUE(m_control->WaitForCalls(50));
    EXPECT_TRUE(m_sink->StopDelivery());
    const size_t delivered = m_control->Calls().size();
    go = false;
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(m_control->Calls().size(), delivered);
    EXPECT_EQ(m_sink->QueuedCount(), 0u);
}

}  // namespace
}  // namespace qlpos::test
