// CEvent: what a wait sees for each kind of event and history of SetEvent / ResetEvent, how
// many waiters one signal releases, and that time limits hold on the steady clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync/sync.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Op { Set, Reset };

struct SignalCase {
    const char* name;
    bool manualReset;
    bool initialState;
    std::vector<Op> before;  // applied before the two waits
    DWORD firstWait;         // result of Wait(0)
    DWORD secondWait;        // result of a second Wait(0)
};

const SignalCase kSignalCases[] = {
    {"AutoInitiallySetReleasesOnce", false, true, {}, WAIT_OBJECT_0, WAIT_TIMEOUT},
    {"ManualInitiallySetStaysSet", true, true, {}, WAIT_OBJECT_0, WAIT_OBJECT_0},
    {"AutoInitiallyClear", false, false, {}, WAIT_TIMEOUT, WAIT_TIMEOUT},
    {"ManualInitiallyClear", true, false, {}, WAIT_TIMEOUT, WAIT_TIMEOUT},
    {"AutoSetBeforeWaitIsKept", false, false, {Op::Set}, WAIT_OBJECT_0, WAIT_TIMEOUT},
    {"ManualSetBeforeWaitIsKept", true, false, {Op::Set}, WAIT_OBJECT_0, WAIT_OBJECT_0},
    {"AutoSignalsDoNotAccumulate", false, false, {Op::Set, Op::Set}, WAIT_OBJECT_0, WAIT_TIMEOUT},
    {"AutoResetCancelsSignal", false, false, {Op::Set, Op::Reset}, WAIT_TIMEOUT, WAIT_TIMEOUT},
    {"ManualResetCancelsSignal", true, true, {Op::Reset}, WAIT_TIMEOUT, WAIT_TIMEOUT},
    {"ManualSetAfterReset",
     true,
     false,
     {Op::Set, Op::Reset, Op::Set},
     WAIT_OBJECT_0,
     WAIT_OBJECT_0},
};

class EventSignalState : public testing::TestWithParam<SignalCase> {};

TEST_P(EventSignalState, WaitsSeeTheSignalHistory) {
    const SignalCase& c = GetParam();
    CEvent event(c.manualReset, c.initialState);
    for (Op op : c.before)
        EXPECT_TRUE(op == Op::Set ? SetEvent(event) : ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventSignalState, testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Waiters released by one SetEvent, counted once the test has seen them all start waiting
// or, for the auto-reset case, once the signal has been consumed.
TEST(EventWaiters, ManualResetReleasesEveryWaiter) {
    CEvent event(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(INFINITE) == WAIT_OBJECT_0)
                ++released;
        });
    }
    event.SetEvent();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);  // still set
}

TEST(EventWaiters, AutoResetReleasesOneWaiterPerSignal) {
    constexpr int kWaiters = 4;
    CEvent event(false, false);
    CEvent oneReleased(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            ASSERT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
            ++released;
            oneReleased.SetEvent();
        });
    }
    for (int i = 1; i <= kWaiters; ++i) {
        event.SetEvent();
        ASSERT_EQ(oneReleased.Wait(10000), WAIT_OBJECT_0);
        // The released waiter consumed the signal: nothing is left for anybody else.
        EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
        EXPECT_LE(released.load(), i);
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), kWaiters);
}

// The common hand-off: the waiter owns the event and frees it as soon as it is released,
// while the setter may still be inside SetEvent. Run under ThreadSanitizer / ASan this
// catches a SetEvent that touches the event after waking the waiter.
TEST(EventWaiters, WaiterMayDestroyTheEventAsSoonAsItIsReleased) {
    for (bool manual : {false, true}) {
        for (int i = 0; i < 100; ++i) {
            auto* event = new CEvent(manual, false);
            std::thread setter([event] { event->SetEvent(); });
            ASSERT_EQ(event->Wait(10000), WAIT_OBJECT_0);
            delete event;
            setter.join();
        }
    }
}

// A limit is a lower bound (the wait never ends early); the upper slack of 2 s only absorbs
// scheduling on a loaded machine.
TEST(EventTimedWait, UnsignalledWaitTimesOutAfterTheLimit) {
    for (bool manual : {false, true}) {
        CEvent event(manual, false);
        const auto start = Clock::now();
        EXPECT_EQ(event.Wait(30), WAIT_TIMEOUT);
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, milliseconds(30));
        EXPECT_LT(elapsed, milliseconds(30 + 2000));
    }
}

TEST(EventTimedWait, SignalFromAnotherThreadEndsAWaitBeforeItsLimit) {
    for (DWORD limit : {DWORD{60000}, INFINITE}) {
        CEvent event(false, false);
        std::thread setter([&] { event.SetEvent(); });
        EXPECT_EQ(event.Wait(limit), WAIT_OBJECT_0);
        setter.join();
    }
}

}  // namespace
