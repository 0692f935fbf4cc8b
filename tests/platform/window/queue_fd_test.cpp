// The queue's eventfd: readable exactly while the queue holds input, and usable as the only
// wake-up of an application's poll() loop.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowTest;
using qlpos::test::MessageLog;

// poll() with the given timeout: is the descriptor readable?
bool Readable(int fd, int timeoutMs = 0) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

using QueueFd = LoggingWindowTest;

TEST_F(QueueFd, IsReadableWhileInputIsQueuedAndNotOnceDrained) {
    MessageLog log;
    const HWND hwnd = Create(log);
    const int fd = GetMessageQueueFd();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GetMessageQueueFd(), fd);  // one descriptor for the thread's life
    MSG msg;
    EXPECT_FALSE(Readable(fd));

    struct Case {
        const char* name;
        std::function<void()> queue;
        int messages;  // taken by PeekMessage before the queue is empty again
    };
    const Case cases[] = {
        {"one window message", [&] { PostMessageW(hwnd, WM_USER, 0, 0); }, 1},
        {"several messages",
         [&] {
             for (int i = 0; i < 3; ++i)
                 PostMessageW(hwnd, WM_USER, i, 0);
         },
         3},
        {"thread message from another thread",
         [&] {
             const DWORD self = GetCurrentThreadId();
             std::thread([self] { PostThreadMessageW(self, WM_USER, 0, 0); }).join();
         },
         1},
        {"quit request", [] { PostQuitMessage(0); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.queue();
        for (int i = 0; i < c.messages; ++i) {
            EXPECT_TRUE(Readable(fd));
            EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
            EXPECT_TRUE(Readable(fd));  // looking does not take
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        }
        EXPECT_FALSE(Readable(fd));
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    }

    // Messages dropped with their window leave nothing behind either.
    PostMessageW(hwnd, WM_USER, 0, 0);
    EXPECT_TRUE(Readable(fd));
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(Readable(fd));
}

TEST_F(QueueFd, IsReadableForAMessageSentFromAnotherThread) {
    MessageLog log;
    const HWND hwnd = Create(log);
    const int fd = GetMessageQueueFd();
    std::thread sender([hwnd] { SendMessageW(hwnd, WM_USER, 0, 0); });
    EXPECT_TRUE(Readable(fd, 10000));  // 10 s: only a failing test waits that long
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // handles the send
    sender.join();
    EXPECT_FALSE(Readable(fd));
    EXPECT_EQ(log.CountOf(WM_USER), 1u);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

// An application loop that sleeps only in poll() on the descriptor, as a Qt or select() loop
// folds the queue in: every message arrives, in order, and every wake-up finds work (a wake-up
// with nothing to take would be a loop that spins).
TEST_F(QueueFd, DrivesAPollLoopThatWakesOnlyForWork) {
    constexpr int kMessages = 2000;
    MessageLog log;
    const HWND hwnd = Create(log);
    const int fd = GetMessageQueueFd();

    std::thread poster([hwnd] {
        for (int i = 0; i < kMessages; ++i) {
            PostMessageW(hwnd, WM_USER, i, 0);
            if (i % 100 == 99)
                std::this_thread::yield();  // let the loop drain the queue now and then
        }
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    });
    int wakeups = 0;
    int emptyWakeups = 0;
    while (IsWindow(hwnd)) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << "no wake-up within 10 s";
        ++wakeups;
        MSG msg;
        int taken = 0;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            ++taken;
        }
        emptyWakeups += taken == 0 ? 1 : 0;
    }
    poster.join();

    EXPECT_EQ(emptyWakeups, 0) << "of " << wakeups << " wake-ups";
    WPARAM next = 0;
    for (const auto& m : log.Messages()) {
        if (m.message == WM_USER) {
            EXPECT_EQ(m.wParam, next++);
        }
    }
    EXPECT_EQ(next, static_cast<WPARAM>(kMessages));
    EXPECT_FALSE(Readable(fd));
}

}  // namespace
