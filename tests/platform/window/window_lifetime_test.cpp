// A window's life: creation messages and creation data, refused creations, destruction on
// the owner thread only, user data, handles that are never reused, re-entrant procedures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowTest;
using qlpos::test::MessageLog;

using WindowCreation = LoggingWindowTest;

// The log travels as creation data and must already be readable as user data when WM_CREATE
// arrives, not just after CreateWindowExW returns.
TEST_F(WindowCreation, SendsNcCreateThenCreateWithTheCreationDataBeforeReturning) {
    MessageLog log;
    CREATESTRUCTW seen{};
    LONG_PTR userDataInCreate = 0;
    log.answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg == WM_CREATE) {
            // The structure belongs to the message being handled, so its fields are copied out for
            // the checks made after creation.
            seen = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
            userDataInCreate = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        }
        // False gives no answer of the lambda's own, so it only watches here and creation goes on.
        return false;
    };
    const HWND hwnd = CreateWindowExW(0, ClassName(), u"Hidden", WS_OVERLAPPEDWINDOW, 1, 2, 3, 4,
                                      nullptr, nullptr, nullptr, &log);
    ASSERT_NE(hwnd, nullptr);

    EXPECT_EQ(log.Codes(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    for (const auto& m : log.Messages()) {
        EXPECT_EQ(m.hwnd, hwnd);
        EXPECT_EQ(m.thread, GetCurrentThreadId());
    }
    EXPECT_EQ(seen.lpCreateParams, &log);
    EXPECT_EQ((std::vector<int>{seen.x, seen.y, seen.cx, seen.cy}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(seen.style, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(WStringView(seen.lpszName), u"Hidden");
    EXPECT_EQ(userDataInCreate, reinterpret_cast<LONG_PTR>(&log));
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&log));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

// Each way a procedure can refuse its window: creation returns null, the procedure is told
// the window is going, and the handle it saw is dead.
TEST_F(WindowCreation, RefusedCreationDestroysTheWindowAndReturnsNull) {
    struct Case {
        const char* name;
        UINT refusingMessage;
        std::function<LRESULT(HWND)> refuse;
    };
    const Case cases[] = {
        {"WM_CREATE answers -1", WM_CREATE, [](HWND) { return LRESULT{-1}; }},
        {"WM_NCCREATE answers FALSE", WM_NCCREATE, [](HWND) { return LRESULT{FALSE}; }},
        {"procedure destroys its window in WM_CREATE", WM_CREATE,
         [](HWND hwnd) {
             DestroyWindow(hwnd);
             return LRESULT{0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        // Only the refusing message gets an answer; true makes *result count as the procedure's
        // reply.
        log.answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
            if (msg != c.refusingMessage)
                return false;
            *result = c.refuse(hwnd);
            return true;
        };
        EXPECT_EQ(Create(log), nullptr);

        const auto messages = log.Messages();
        // Refusing WM_NCCREATE gives the shortest log: WM_NCCREATE, WM_DESTROY, WM_NCDESTROY. A
        // refusal in WM_CREATE adds that message and makes four. The check also guards the index
        // size() - 2 below.
        ASSERT_GE(messages.size(), 3u);
        // Creation returned null, so the log is the only place left to learn the handle from.
        const HWND seen = messages.front().hwnd;
        EXPECT_EQ(messages[messages.size() - 2].message, static_cast<UINT>(WM_DESTROY));
        EXPECT_EQ(messages.back().message, static_cast<UINT>(WM_NCDESTROY));
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_FALSE(PostMessageW(seen, WM_USER, 0, 0));
    }
}

using WindowDestruction = LoggingWindowTest;

TEST_F(WindowDestruction, SendsDestroyThenNcDestroyWhileUserDataIsStillReadable) {
    MessageLog log;
    std::vector<LONG_PTR> userDataSeen;
    std::vector<BOOL> isWindowSeen;
    std::vector<BOOL> postSeen;
    // Samples the window from inside both destroy messages, giving two entries in each vector:
    // first for WM_DESTROY, then for WM_NCDESTROY.
    log.answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_DESTROY || msg == WM_NCDESTROY) {
            userDataSeen.push_back(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            isWindowSeen.push_back(IsWindow(hwnd));
            postSeen.push_back(PostMessageW(hwnd, WM_USER, 0, 0));
        }
        return false;
    };
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(DestroyWindow(hwnd));

    EXPECT_EQ(log.Codes(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    const auto logAddress = reinterpret_cast<LONG_PTR>(&log);
    EXPECT_EQ(userDataSeen, (std::vector<LONG_PTR>{logAddress, logAddress}));
    EXPECT_EQ(isWindowSeen, (std::vector<BOOL>{TRUE, TRUE}));
    // A window on its way out takes no more posts, and nothing is left queued for it.
    EXPECT_EQ(postSeen, (std::vector<BOOL>{FALSE, FALSE}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(PumpAll(), 0);
    EXPECT_EQ(log.CountOf(WM_USER), 0u);

    // A second destroy of the same handle must fail by itself, so the last error is cleared before
    // it.
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowDestruction, IsRefusedOnAnotherThread) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    // Starts as TRUE so that the check for FALSE can pass only if the thread has stored its
    // result.
    BOOL destroyed = TRUE;
    DWORD error = 0;
    // The last error is kept per thread, so it is read on the thread that made the call. join()
    // comes before the locals are checked, so they need no lock.
    std::thread([&] {
        destroyed = DestroyWindow(hwnd);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(log.CountOf(WM_DESTROY), 0u);
    // The refused attempt must not have harmed the window: its owner can still destroy it.
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WindowDestruction, CloseThroughDefWindowProcDestroysTheWindow) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    // A sent message is handled before the call returns, so the window is already gone on the next
    // line without pumping.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(log.Codes().back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(WindowDestruction, HandlesAreNeverReused) {
    MessageLog log;
    std::set<HWND> handles;
    // Each window is destroyed before the next is created, which gives a freed handle every chance
    // to come back. insert().second turns false at the first repeat.
    for (int i = 0; i < 200; ++i) {
        const HWND hwnd = Create(log);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_TRUE(handles.insert(hwnd).second);
        ASSERT_TRUE(DestroyWindow(hwnd));
    }
    // Checked after all 200 rounds, so an early handle must stay dead although many windows were
    // created after it.
    for (HWND old : handles) {
        EXPECT_FALSE(IsWindow(old));
        EXPECT_FALSE(PostMessageW(old, WM_USER, 0, 0));
    }
}

using WindowData = LoggingWindowTest;

TEST_F(WindowData, UserDataIsSharedWithOtherThreads) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    LONG_PTR previous = 0;
    DWORD owner = 0;
    DWORD processId = 0;
    std::thread([&] {
        // The call returns the value it replaces, so previous receives the log's address that was
        // set at creation.
        previous = SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0x1234);
        owner = GetWindowThreadProcessId(hwnd, &processId);
    }).join();
    EXPECT_EQ(previous, reinterpret_cast<LONG_PTR>(&log));
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0x1234);
    EXPECT_EQ(owner, GetCurrentThreadId());
    EXPECT_EQ(processId, static_cast<DWORD>(getpid()));

    // Destruction still sends messages to the procedure, so the log's address goes back in first;
    // 0x1234 is the address of no log.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(WindowData, UnknownIndexAndDeadWindowAreRefused) {
    MessageLog log;
    const HWND hwnd = Create(log);
    ASSERT_NE(hwnd, nullptr);
    SetLastError(0);
    // 0 could also be a genuine earlier value, so it is the last error that tells a refusal from a
    // success.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, -4, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, -4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

    ASSERT_TRUE(DestroyWindow(hwnd));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1), 0);
    // Without a process id pointer the call reports only through its result, and 0 means no such
    // window.
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), 0u);
}

using WindowReentrancy = LoggingWindowTest;

// A procedure that posts, sends, creates and destroys from inside itself: nothing may be
// locked while it runs.
TEST_F(WindowReentrancy, ProcedureMayPostSendCreateAndDestroy) {
    MessageLog inner;
    MessageLog outer;
    HWND created = nullptr;
    // Runs inside the procedure of the outer window. Only WM_USER is answered, so creation,
    // destruction and the later WM_USER + 1 pass through unanswered.
    outer.answer = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
        if (msg != WM_USER)
            return false;
        // A post is only queued, so this message must wait until PumpAll() runs after the send has
        // returned.
        EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
        created = Create(inner);
        EXPECT_NE(created, nullptr);
        *result = SendMessageW(created, WM_USER + 2, 0, 0) + 1;
        // The inner window lives and dies within this one message of the outer window.
        EXPECT_TRUE(DestroyWindow(created));
        return true;
    };
    const HWND hwnd = Create(outer);
    ASSERT_NE(hwnd, nullptr);

    // The inner window gives WM_USER + 2 no answer of its own and returns 0; the lambda adds 1, so
    // 1 proves that the nested result came all the way back.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 1);
    EXPECT_EQ(PumpAll(), 1);  // the WM_USER + 1 posted from inside
    EXPECT_EQ(outer.CountOf(WM_USER + 1), 1u);
    // The inner log holds the sent WM_USER + 2 between creation and destruction, and nothing that
    // was posted to the outer window.
    EXPECT_EQ(inner.Codes(),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_USER + 2, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(created));
    EXPECT_TRUE(DestroyWindow(hwnd));
}

}  // namespace
