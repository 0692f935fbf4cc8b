// Taking messages: window and range filters of GetMessage / PeekMessage, PM_NOREMOVE, WM_QUIT
// after everything else, what DispatchMessage refuses, MsgWaitForMultipleObjects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowTest;
using qlpos::test::MessageLog;

// The handle value -1 is the Win32 filter for messages posted to the thread itself, those whose
// hwnd is null; a null filter takes window and thread messages alike.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);

// The queue every filter case starts from, in posting order.
enum Source { Thread, WindowA, WindowB };
struct Queued {
    Source to;
    UINT message;
};
// Each message number occurs once, because the test identifies messages by number alone, both when
// taken and when left over. WM_TIMER lies below WM_USER, so the ranges built on WM_USER leave it
// out.
const Queued kQueue[] = {
    {Thread, WM_USER + 1},
    {WindowA, WM_USER + 2},
    {WindowB, WM_USER + 3},
    {WindowA, WM_TIMER},
};

struct FilterCase {
    const char* name;
    int window;  // -1: none, -2: kThreadMessagesOnly, else a Source
    UINT min;
    UINT max;
    std::vector<UINT> taken;  // in order
};

// A min and max of 0 mean no range filter. In the inverted case, min WM_USER + 3 and max WM_USER +
// 1, only numbers strictly between the two are held back, so WM_USER + 2 is the one that stays.
const FilterCase kFilterCases[] = {
    {"everything", -1, 0, 0, {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_TIMER}},
    {"one window", WindowA, 0, 0, {WM_USER + 2, WM_TIMER}},
    {"thread messages only", -2, 0, 0, {WM_USER + 1}},
    {"range", -1, WM_USER + 2, WM_USER + 3, {WM_USER + 2, WM_USER + 3}},
    {"single message number", -1, WM_TIMER, WM_TIMER, {WM_TIMER}},
    {"window and range", WindowA, WM_USER, WM_USER + 10, {WM_USER + 2}},
    {"window and range matching nothing", WindowB, WM_TIMER, WM_TIMER, {}},
    {"inverted range takes what lies outside",
     -1,
     WM_USER + 3,
     WM_USER + 1,
     {WM_USER + 1, WM_USER + 3, WM_TIMER}},
};

using MessageFilters = LoggingWindowTest;

TEST_F(MessageFilters, TakeOnlyWhatPassesAndLeaveTheRestInOrder) {
    MessageLog log;
    // Indexed by Source: the null entry at Thread turns the post into a thread message, so the
    // order must match the enum.
    const HWND windows[] = {nullptr, Create(log), Create(log)};
    ASSERT_NE(windows[WindowA], nullptr);
    ASSERT_NE(windows[WindowB], nullptr);

    // Each case fills the queue anew and must leave it empty, or its leftovers would show up in
    // the next case.
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.name);
        for (const Queued& q : kQueue)
            ASSERT_TRUE(PostMessageW(windows[q.to], q.message, 0, 0));
        // Both negative markers are sorted out before c.window is used as an index.
        const HWND filter = c.window == -1   ? nullptr
                            : c.window == -2 ? kThreadMessagesOnly
                                             : windows[c.window];
        // The first message through GetMessage (the queue holds one whenever the case expects
        // any), the rest through PeekMessage.
        std::vector<UINT> taken;
        MSG msg;
        // GetMessageW waits until something matches, so a case that expects nothing must skip it
        // or the test would hang.
        if (!c.taken.empty()) {
            ASSERT_EQ(GetMessageW(&msg, filter, c.min, c.max), TRUE);
            taken.push_back(msg.message);
        }
        while (PeekMessageW(&msg, filter, c.min, c.max, PM_REMOVE)) {
            if (filter != nullptr && filter != kThreadMessagesOnly) {
                EXPECT_EQ(msg.hwnd, filter);
            }
            taken.push_back(msg.message);
        }
        EXPECT_EQ(taken, c.taken);

        // Whatever the filter left is still there, in posting order.
        std::vector<UINT> left;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            left.push_back(msg.message);
        std::vector<UINT> expectedLeft;
        // Works out the remainder from the table: the case "window and range" takes WM_USER + 2,
        // which leaves WM_USER + 1, WM_USER + 3 and WM_TIMER.
        for (const Queued& q : kQueue) {
            if (std::find(c.taken.begin(), c.taken.end(), q.message) == c.taken.end())
                expectedLeft.push_back(q.message);
        }
        EXPECT_EQ(left, expectedLeft);
    }
    EXPECT_EQ(log.CountOf(WM_USER + 2), 0u);  // taken, never dispatched
    EXPECT_TRUE(DestroyWindow(windows[WindowA]));
    EXPECT_TRUE(DestroyWindow(windows[WindowB]));
}

TEST_F(MessageFilters, NoRemoveLeavesTheMessageForTheNextTake) {
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 7, 0));
    MSG msg;
    // The second look finds the message only if the first one did not take it; the single removal
    // after the loop then empties the queue.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.wParam, 7u);
    }
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageFilters, WindowThatIsGoneIsAnInvalidFilter) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_TRUE(DestroyWindow(hwnd));
    MSG msg;
    SetLastError(0);
    // An error is -1, not 0, so a message loop that tests only for nonzero would keep running on
    // it; the loops in these tests compare with > 0.
    EXPECT_EQ(GetMessageW(&msg, hwnd, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    // FALSE is also the answer for an empty queue, so only the last error shows that the filter
    // was refused.
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
}

using QuitMessage = LoggingWindowTest;

TEST_F(QuitMessage, ComesAfterEveryPostedMessageWithTheExitCode) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 1, 0));
    // The quit request is made between the two posts, yet the loop must still see both: WM_QUIT is
    // handed out only when no posted message is left, not in its turn.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 2, 0));
    PostQuitMessage(7);  // only replaces the code

    MSG msg;
    std::vector<WPARAM> order;
    BOOL result;
    while ((result = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        order.push_back(msg.wParam);
        DispatchMessageW(&msg);
    }
    // The loop also stops on -1, so this tells the regular end from an error.
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(log.CountOf(WM_USER), 2u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // delivered once only
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(QuitMessage, PassesEveryFilterOnceNothingMatchingIsLeft) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 1, 0, 0));  // not for this filter
    PostQuitMessage(0);

    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, hwnd, WM_USER, WM_USER), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    // The matching message is gone, so WM_QUIT shows up although the window and range exclude it
    // and WM_USER + 1 is still queued. Looking with PM_NOREMOVE keeps it for the GetMessageW
    // below, which takes it and returns FALSE.
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(GetMessageW(&msg, hwnd, WM_USER, WM_USER), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));

    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // left by the filters
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

using Dispatch = LoggingWindowTest;

TEST_F(Dispatch, CallsTheProcedureOfALiveWindowOnly) {
    MessageLog log;
    // The result is written for every message, but the logging procedure uses it only when the
    // answer is true, so creation messages still get the default handling.
    log.answer = [](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        *result = static_cast<LRESULT>(wParam) * 2;
        return msg == WM_USER;
    };
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(TranslateMessage(nullptr));

    // Built by hand and never queued, so the same message can be dispatched again from another
    // thread and after the window is gone.
    const MSG live{hwnd, WM_USER, 21, 0, 0, {}};
    EXPECT_EQ(DispatchMessageW(&live), 42);
    EXPECT_EQ(log.CountOf(WM_USER), 1u);

    const MSG threadMessage{nullptr, WM_USER, 1, 0, 0, {}};
    // Had the procedure run, its answer would have been 1 * 2 = 2.
    EXPECT_EQ(DispatchMessageW(&threadMessage), 0);

    DWORD otherThreadError = 0;
    std::thread([&] {
        DispatchMessageW(&live);
        otherThreadError = GetLastError();
    }).join();
    EXPECT_EQ(otherThreadError, static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));

    ASSERT_TRUE(DestroyWindow(hwnd));
    SetLastError(0);
    EXPECT_EQ(DispatchMessageW(&live), 0);  // a message taken before the window went
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Still the one call from the first dispatch: none of the three later ones reached the
    // procedure.
    EXPECT_EQ(log.CountOf(WM_USER), 1u);
}

TEST(MsgWait, OnlyTheQueueCanBeWaitedFor) {
    SetLastError(0);
    // The timeout of 0 keeps the test from blocking should the handle count be accepted.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The limit is a lower bound; 2 s of upper slack absorbs a loaded machine.
TEST(MsgWait, TimesOutOnAnEmptyQueueAfterTheLimit) {
    MSG msg;
    // Tests run one after another on this thread and share its queue; a message left by an earlier
    // one would end the wait at once.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
    EXPECT_LT(elapsed, std::chrono::milliseconds(30 + 2000));
}

TEST(MsgWait, WakesForAMessagePostedFromAnotherThread) {
    const DWORD self = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make sure this thread has its queue
    std::thread poster([self] { PostThreadMessageW(self, WM_USER, 0, 0); });
    // With no handles, WAIT_OBJECT_0 stands for the queue itself. The post may land before or
    // during the wait, and either must end it; the message stays queued for the PeekMessageW
    // below.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    poster.join();
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
}

}  // namespace
