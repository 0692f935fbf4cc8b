// The posted-message quota of a thread's queue: a queue nobody empties refuses further posts
// instead of growing, whoever posts and however, and takes posts again as soon as its owner
// takes a message; sent messages and WM_QUIT are outside the quota.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowTest;
using qlpos::test::MessageLog;

using PostQuota = LoggingWindowTest;

// Fills the calling thread's queue to the limit with WM_USER posts to hwnd (lParam: sequence).
void FillQueue(HWND hwnd) {
    for (DWORD i = 0; i < kPostMessageLimit; ++i)
        ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 0, static_cast<LPARAM>(i))) << i;
}

// Runs fn on another thread and returns its result, with that thread's last error made the
// caller's.
BOOL OnOtherThread(const std::function<BOOL()>& fn) {
    BOOL result = FALSE;
    DWORD error = 0;
    std::thread([&] {
        result = fn();
        error = GetLastError();
    }).join();
    SetLastError(error);
    return result;
}

TEST_F(PostQuota, AFullQueueRefusesEveryKindOfPostUntilItsOwnerTakesAMessage) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    const DWORD owner = GetCurrentThreadId();
    const struct {
        const char* name;
        std::function<BOOL()> post;
    } kPosts[] = {
        {"window message from the owner", [&] { return PostMessageW(hwnd, WM_USER + 1, 0, 0); }},
        {"thread message to itself", [&] { return PostMessageW(nullptr, WM_USER + 1, 0, 0); }},
        {"window message from another thread",
         [&] { return OnOtherThread([&] { return PostMessageW(hwnd, WM_USER + 1, 0, 0); }); }},
        {"thread message from another thread",
         [&] {
             return OnOtherThread([&] { return PostThreadMessageW(owner, WM_USER + 1, 0, 0); });
         }},
    };
    FillQueue(hwnd);
    MSG msg;
    for (const auto& post : kPosts) {
        SetLastError(0);
        EXPECT_FALSE(post.post()) << post.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA)) << post.name;
    }
    for (const auto& post : kPosts) {
        // One taken, one more fits; the next is refused again.
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_TRUE(post.post()) << post.name;
        EXPECT_FALSE(post.post()) << post.name;
    }
    // Nothing was lost or reordered by the refusals: the remaining fill in sequence, then
    // the four accepted posts.
    LPARAM expected = static_cast<LPARAM>(std::size(kPosts));
    int accepted = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_USER) {
            EXPECT_EQ(msg.lParam, expected++);
        } else {
            EXPECT_EQ(msg.message, WM_USER + 1);
            EXPECT_EQ(expected, static_cast<LPARAM>(kPostMessageLimit)) << "posts came in order";
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, static_cast<int>(std::size(kPosts)));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(PostQuota, SentMessagesAndQuitStillReachAFullQueue) {
    MessageLog log;
    std::atomic<bool> sentHandled{false};
    log.answer = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_USER + 2)
            return false;
        sentHandled = true;
        *result = 42;
        return true;
    };
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    FillQueue(hwnd);

    LRESULT sent = 0;
    std::latch sending(1);
    std::thread sender([&] {
        sending.count_down();
        sent = SendMessageW(hwnd, WM_USER + 2, 0, 0);
    });
    sending.wait();
    PostQuitMessage(3);
    MSG msg;
    int taken = 0;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
        ++taken;
    }
    const MSG quit = msg;
    while (!sentHandled) {
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    sender.join();
    EXPECT_EQ(sent, 42);
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_EQ(quit.wParam, 3u);
    EXPECT_EQ(taken, static_cast<int>(kPostMessageLimit));
    EXPECT_EQ(log.CountOf(WM_USER), kPostMessageLimit);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

}  // namespace
