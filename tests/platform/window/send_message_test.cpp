// SendMessage: a direct call on the owner thread; across threads a wait until the owner takes
// the message, released with 0 when the window or its thread goes first; two threads sending
// to each other.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowTest;
using qlpos::test::MessageLog;
using qlpos::test::PumpingThread;

// Answers WM_USER with twice its wParam.
void AnswerDouble(MessageLog& log) {
    log.answer = [](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        *result = static_cast<LRESULT>(wParam) * 2;
        return msg == WM_USER;
    };
}

// Waits (10 s at most, which only a failing test reaches) until the calling thread's queue
// holds input.
bool AwaitInput() {
    return MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0;
}

using SendMessage = LoggingWindowTest;

TEST_F(SendMessage, OnTheOwnerThreadCallsTheProcedureDirectly) {
    MessageLog log;
    AnswerDouble(log);
    const HWND hwnd = Create(log);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 21, 0), 42);
    EXPECT_EQ(log.CountOf(WM_USER), 1u);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));  // nothing was queued
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(SendMessage, FromAnotherThreadRunsOnTheOwnerAndReturnsItsAnswer) {
    MessageLog log;
    AnswerDouble(log);
    PumpingThread owner(ClassName(), log);
    for (WPARAM i = 0; i < 20; ++i)
        EXPECT_EQ(SendMessageW(owner.Window(), WM_USER, i, 0), static_cast<LRESULT>(i * 2));
    for (const auto& m : log.Messages())
        EXPECT_EQ(m.thread, owner.ThreadId());
}

TEST_F(SendMessage, SenderWaitsUntilTheOwnerTakesTheMessage) {
    MessageLog log;
    AnswerDouble(log);
    const HWND hwnd = Create(log);
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    std::thread sender([&] {
        result = SendMessageW(hwnd, WM_USER, 5, 0);
        returned = true;
    });
    ASSERT_TRUE(AwaitInput());
    // This thread has not taken the message yet, so the sender cannot have returned.
    EXPECT_FALSE(returned.load());
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // handled, not returned
    sender.join();
    EXPECT_EQ(result, 10);
    EXPECT_EQ(log.Messages().back().thread, GetCurrentThreadId());
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(SendMessage, DestroyingTheWindowReleasesAWaitingSenderWithZero) {
    MessageLog log;
    AnswerDouble(log);
    const HWND hwnd = Create(log);
    LRESULT result = -1;
    std::thread sender([&] { result = SendMessageW(hwnd, WM_USER, 5, 0); });
    ASSERT_TRUE(AwaitInput());
    ASSERT_TRUE(DestroyWindow(hwnd));
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.CountOf(WM_USER), 0u);
}

TEST_F(SendMessage, OwnerThreadEndingReleasesAWaitingSenderWithZero) {
    MessageLog log;
    AnswerDouble(log);
    HWND hwnd = nullptr;
    CEvent created(true, false);
    std::thread owner([&] {
        hwnd = Create(log);
        created.SetEvent();
        AwaitInput();  // the send has arrived; end without taking it
    });
    ASSERT_EQ(created.Wait(10000), WAIT_OBJECT_0);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 5, 0), 0);
    owner.join();
    EXPECT_EQ(log.CountOf(WM_USER), 0u);
}

// Thread A sends to B, whose procedure sends back to A before answering: A handles that while
// it waits, as Windows does, instead of both waiting for ever.
TEST_F(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    MessageLog here;
    AnswerDouble(here);
    const HWND local = Create(here);
    MessageLog there;
    there.answer = [local](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        if (msg != WM_USER + 1)
            return false;
        *result = SendMessageW(local, WM_USER, wParam, 0) + 1;
        return true;
    };
    PumpingThread remote(ClassName(), there);
    EXPECT_EQ(SendMessageW(remote.Window(), WM_USER + 1, 10, 0), 21);
    ASSERT_EQ(here.CountOf(WM_USER), 1u);
    EXPECT_EQ(here.Messages().back().thread, GetCurrentThreadId());
    remote.Stop();
    EXPECT_TRUE(DestroyWindow(local));
}

}  // namespace
