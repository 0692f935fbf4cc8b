// Posting: many threads posting at once, posting to windows that are gone or going, thread
// messages, and a thread's exit taking its windows with it.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowTest;
using qlpos::test::MessageLog;

using PostToWindow = LoggingWindowTest;

// Each sender's index travels in wParam and its sequence number in lParam, so the log alone shows
// whose post arrived and in what order. Order is checked per sender only; how the four interleave
// is left open.
TEST_F(PostToWindow, PostsFromSeveralThreadsAtOnceArriveInEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kPerSender = 500;
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);

    // The latch holds every sender until all four are running, so the posts really overlap instead
    // of coming one thread after another.
    std::latch start(kSenders);
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            start.arrive_and_wait();
            // A refused post is not retried here, so the 4 * 500 = 2000 posts together must stay
            // within the queue's quota even if the owner takes none meanwhile.
            for (int seq = 0; seq < kPerSender; ++seq)
                ASSERT_TRUE(PostMessageW(hwnd, WM_USER, sender, seq));
        });
    }
    MSG msg;
    for (int received = 0; received < kSenders * kPerSender;) {
        ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        DispatchMessageW(&msg);
        // Only WM_USER counts, so another message in the queue cannot end the loop while posts are
        // still outstanding.
        received += msg.message == WM_USER ? 1 : 0;
    }
    for (auto& t : senders)
        t.join();

    // next[s] is the lParam expected next from sender s. Arrivals (0,0), (2,0), (0,1) as (sender,
    // seq) move it from {0,0,0,0} to {2,0,1,0}; a lost, repeated or swapped post breaks the match.
    std::vector<LPARAM> next(kSenders, 0);
    for (const auto& m : log.Messages()) {
        if (m.message != WM_USER)
            continue;
        EXPECT_EQ(m.thread, GetCurrentThreadId());
        // Fatal, because wParam is used as an index into next on the following line.
        ASSERT_LT(m.wParam, static_cast<WPARAM>(kSenders));
        EXPECT_EQ(m.lParam, next[m.wParam]++) << "sender " << m.wParam;
    }
    EXPECT_EQ(next, std::vector<LPARAM>(kSenders, kPerSender));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(PostToWindow, MessagesQueuedBeforeDestroyAreDroppedAndLaterPostsFail) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostMessageW(hwnd, WM_USER, i, 0));
    ASSERT_TRUE(DestroyWindow(hwnd));

    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // The empty queue alone would also fit messages dispatched during the destroy; the log rules
    // that out.
    EXPECT_EQ(log.CountOf(WM_USER), 0u);

    for (bool fromOtherThread : {false, true}) {
        BOOL posted = TRUE;
        DWORD error = 0;
        // The last error belongs to the thread that made the call, so it is read inside the
        // lambda, on the posting thread, and carried out in a variable. It is cleared first so
        // that an older code cannot pass for this one.
        auto post = [&] {
            SetLastError(0);
            posted = PostMessageW(hwnd, WM_USER, 0, 0);
            error = GetLastError();
        };
        if (fromOtherThread)
            std::thread(post).join();
        else
            post();
        EXPECT_FALSE(posted);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    }
}

// A poster racing DestroyWindow: whatever got in before the destroy is dropped, whatever
// comes after is refused, and nothing reaches the procedure after WM_NCDESTROY.
TEST_F(PostToWindow, PostsRacingWithDestroyAreNeverDispatchedAfterIt) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    // A plain variable is enough: the poster writes it and this thread reads it only after join().
    DWORD posterError = 0;
    std::thread poster([&] {
        // A full queue refuses for the moment only: the poster waits for room, as a real one
        // would, until the window is gone.
        for (;;) {
            if (PostMessageW(hwnd, WM_USER, 0, 0))
                continue;
            if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA) {
                std::this_thread::yield();
                continue;
            }
            break;
        }
        posterError = GetLastError();
    });
    MSG msg;
    // Taking 50 messages first proves that the poster is running, so the destroy falls in the
    // middle of its posting. The window filter makes GetMessageW wait for the poster when the
    // queue is empty.
    for (int taken = 0; taken < 50;) {
        ASSERT_EQ(GetMessageW(&msg, hwnd, 0, 0), TRUE);
        DispatchMessageW(&msg);
        ++taken;
    }
    ASSERT_TRUE(DestroyWindow(hwnd));
    // The join has to follow the destroy, since only a post refused for a reason other than quota
    // ends the poster's loop. Once it returns, nobody posts to the window any more and the queue
    // can be checked for leftovers.
    poster.join();
    EXPECT_EQ(posterError, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ADD_FAILURE() << "message " << msg.message << " left after destroy";
        DispatchMessageW(&msg);
    }
    // A post dispatched after the destroy would have been logged behind WM_NCDESTROY.
    EXPECT_EQ(log.Codes().back(), static_cast<UINT>(WM_NCDESTROY));
}

using PostToThread = LoggingWindowTest;

TEST_F(PostToThread, ThreadMessagesArriveWithoutWindowAndAreNotDispatched) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    const DWORD self = GetCurrentThreadId();
    // Joining before the second post fixes the order, 1 and then 2, that the loop below expects.
    // The id is read outside the lambda, where it still names the receiving thread.
    std::thread([&] { EXPECT_TRUE(PostThreadMessageW(self, WM_USER, 1, 0)); }).join();
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 2, 0));  // null window: to the calling thread

    MSG msg;
    for (WPARAM expected : {1, 2}) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, nullptr);
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
        EXPECT_EQ(msg.wParam, expected);
        EXPECT_EQ(DispatchMessageW(&msg), 0);
    }
    EXPECT_EQ(log.CountOf(WM_USER), 0u);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(PostToThread, ThreadWithoutQueueIsRefused) {
    DWORD idle = 0;
    // The thread has also ended by the time of the post, having done nothing but read its id.
    std::thread([&] { idle = GetCurrentThreadId(); }).join();  // never made a queue
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(idle, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

using ThreadExit = LoggingWindowTest;

TEST_F(ThreadExit, DestroysTheThreadsWindowsSilentlyAndRefusesLaterPosts) {
    MessageLog log;
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    // The thread ends without destroying its window or pumping its queue, so both are left to the
    // thread's exit. The join makes hwnd and threadId readable here.
    std::thread([&] {
        threadId = GetCurrentThreadId();
        hwnd = Create(log);
        PostMessageW(hwnd, WM_USER, 0, 0);  // still queued when the thread ends
    }).join();
    ASSERT_NE(hwnd, nullptr);

    EXPECT_FALSE(IsWindow(hwnd));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    // A window procedure may answer 0 as well, so the last error is what tells a refused send from
    // a handled one.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    // This thread did have a queue, through its window, yet the error is the same as for a thread
    // that never made one.
    EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    // The thread could run no more code of its own: only the creation messages were seen.
    EXPECT_EQ(log.Codes(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    // TearDown's UnregisterClassW also checks that the class no longer counts the window.
}

TEST(ThreadIds, AreStablePerThreadAndDistinctAcrossThreads) {
    const DWORD self = GetCurrentThreadId();
    EXPECT_NE(self, 0u);
    EXPECT_EQ(GetCurrentThreadId(), self);
    std::vector<DWORD> others(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the first thread starts and does not grow, so the
    // references stay valid, and each thread writes only its own element.
    for (auto& id : others)
        threads.emplace_back([&id] { id = GetCurrentThreadId(); });
    for (auto& t : threads)
        t.join();
    std::set<DWORD> all(others.begin(), others.end());
    all.insert(self);
    EXPECT_EQ(all.size(), others.size() + 1);
}

}  // namespace
