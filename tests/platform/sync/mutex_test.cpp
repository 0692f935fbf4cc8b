// CMutex and CLock: a lock holds its mutex for its scope, lets it go for a stretch and takes it
// again, and serves a condition variable's wait. What the compiler makes of their annotations
// is checked by the thread_safety tests (tests/platform/sync/annotations).
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "platform/sync/mutex.h"

namespace qlpos::test {
namespace {

// TryLock from another thread: whether the mutex is free there.
bool FreeElsewhere(CMutex& mutex) {
    bool free = false;
    std::thread([&] {
        if (mutex.TryLock()) {
            free = true;
            mutex.Unlock();
        }
    }).join();
    return free;
}

TEST(CLockTest, HoldsItsMutexForItsScopeAndLetsItGoForAStretch) {
    CMutex mutex;
    {
        CLock lock(mutex);
        EXPECT_FALSE(FreeElsewhere(mutex));
        lock.Unlock();
        EXPECT_TRUE(FreeElsewhere(mutex));
        lock.Lock();
        EXPECT_FALSE(FreeElsewhere(mutex));
    }
    EXPECT_TRUE(FreeElsewhere(mutex));
}

TEST(CLockTest, ADestructorAfterUnlockReleasesNothingMore) {
    CMutex mutex;
    {
        CLock lock(mutex);
        lock.Unlock();
    }
    // A second release would be undefined; a mutex free for another thread shows none happened.
    EXPECT_TRUE(FreeElsewhere(mutex));
}

struct CFlag {
    CMutex mutex;
    std::condition_variable changed;
    bool ready GUARDED_BY(mutex) = false;
};

TEST(CLockTest, AConditionVariableWaitsOnItAndReturnsWithItHeld) {
    CFlag flag;
    std::thread setter([&] {
        CLock lock(flag.mutex);
        flag.ready = true;
        flag.changed.notify_all();
    });
    {
        CLock lock(flag.mutex);
        flag.changed.wait(lock.Std(), [&]() REQUIRES(flag.mutex) { return flag.ready; });
        EXPECT_TRUE(flag.ready);
        EXPECT_FALSE(FreeElsewhere(flag.mutex));
    }
    setter.join();
}

}  // namespace
}  // namespace qlpos::test
