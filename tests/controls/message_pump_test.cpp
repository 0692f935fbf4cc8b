// The message-pump helpers on the calling thread's queue: everything queued is dispatched,
// waiting dispatches what arrives meanwhile, and a quit request is handed back to the
// application's own loop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controls/message_pump.h"
#include "platform/window/window.h"

namespace {

// Messages from WM_USER up are private to the window class, so the system sends none of its own
// under this number and the count reflects the tests alone.
constexpr UINT kPing = WM_USER + 7;
std::atomic<int> g_pings{0};

LRESULT CALLBACK_Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kPing) {
        ++g_pings;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class MessagePumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SetUp runs before every test, but a class name can be registered only once, so the
        // static initialiser does it the first time and later tests reuse the atom.
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = CALLBACK_Proc;
            wc.lpszClassName = u"QLControlsPumpTest";
            return RegisterClassW(&wc);
        }();
        ASSERT_NE(atom, 0);
        m_window = CreateWindowExW(0, u"QLControlsPumpTest", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        g_pings = 0;
    }
    void TearDown() override {
        DestroyWindow(m_window);
        MSG msg;
        // Empties the thread's queue, since the tests share one thread: a leftover ping or WM_QUIT
        // would otherwise reach the next test.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND m_window = nullptr;
};

TEST_F(MessagePumpTest, PumpMessagesDispatchesEverythingQueuedWithoutWaiting) {
    EXPECT_TRUE(opos::PumpMessages());  // an empty queue returns at once
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostMessageW(m_window, kPing, 0, 0));
    EXPECT_TRUE(opos::PumpMessages());
    EXPECT_EQ(g_pings.load(), 3);
}

TEST_F(MessagePumpTest, PumpMessagesForDispatchesMessagesPostedWhileItWaits) {
    std::thread poster([window = m_window] {
        for (int i = 0; i < 5; ++i)
            PostMessageW(window, kPing, 0, 0);
    });
    // Generous: the messages come at once, the time only bounds the wait.
    const ULONGLONG start = GetTickCount64();
    // Each turn pumps for 10 ms and rechecks the count, so the loop ends soon after the fifth
    // ping, or after 30 seconds if some never arrive.
    while (g_pings.load() < 5 && GetTickCount64() - start < 30000)
        opos::PumpMessagesFor(10);
    // Joined before TearDown destroys the window the thread posts to.
    poster.join();
    EXPECT_EQ(g_pings.load(), 5);
}

TEST_F(MessagePumpTest, PumpMessagesForLastsItsTimeWhenNothingArrives) {
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(opos::PumpMessagesFor(30));
    EXPECT_GE(GetTickCount64() - start, 30u);
}

TEST_F(MessagePumpTest, AQuitStopsPumpingAndIsLeftForTheApplicationsLoop) {
    ASSERT_TRUE(PostMessageW(m_window, kPing, 0, 0));
    PostQuitMessage(3);
    EXPECT_FALSE(opos::PumpMessagesFor(30000));
    // WM_QUIT is retrieved only once no posted messages are left, so the ping posted before it is
    // still dispatched.
    EXPECT_EQ(g_pings.load(), 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
