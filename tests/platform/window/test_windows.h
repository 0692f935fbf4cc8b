// Helpers for the window tests: a window class whose procedure records every message in the
// MessageLog passed as creation data, and a thread that owns one such window and pumps its
// queue as an application's message loop does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"

namespace qlpos::test {

struct LoggedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;  // the thread the procedure ran on
};

// Everything a logging window's procedure saw, readable from any thread.
class MessageLog {
  public:
    // Optional answer to a message; returning false falls through to DefWindowProcW. Set it
    // before the window is created.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> answer;

    void Add(const LoggedMessage& message) {
        {
            CLock lock(m_lock);
            m_messages.push_back(message);
        }
        m_changed.notify_all();
    }

    std::vector<LoggedMessage> Messages() const {
        CLock lock(m_lock);
        return m_messages;
    }

    // The message numbers seen, in order.
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const auto& m : Messages())
            codes.push_back(m.message);
        return codes;
    }

    size_t CountOf(UINT message) const {
        size_t n = 0;
        for (const auto& m : Messages())
            n += m.message == message ? 1 : 0;
        return n;
    }

    // Waits until count messages numbered message were seen; the 10 s limit only ends a
    // failing test.
    bool WaitForCount(UINT message, size_t count) {
        CLock lock(m_lock);
        return m_changed.wait_for(lock.Std(), std::chrono::seconds(10), [&]() REQUIRES(m_lock) {
            size_t n = 0;
            for (const auto& m : m_messages)
                n += m.message == message ? 1 : 0;
            return n >= count;
        });
    }

  private:
    mutable CMutex m_lock;
    std::condition_variable m_changed;
    std::vector<LoggedMessage> m_messages GUARDED_BY(m_lock);
};

// Keeps the log in the window's user data from WM_NCCREATE on, as the system's own windows
// keep their objects.
inline LRESULT LoggingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* log = reinterpret_cast<MessageLog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (log == nullptr)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    log->Add({hwnd, msg, wParam, lParam, GetCurrentThreadId()});
    LRESULT result = 0;
    if (log->answer && log->answer(hwnd, msg, wParam, lParam, &result))
        return result;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers the logging class under a name unique to the running test and unregisters it
// afterwards, which also checks that the test left no window of it behind.
class LoggingWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_className =
            Utf8ToWide(std::string("Logging.") + info->test_suite_name() + "." + info->name());
        WNDCLASSW wc{};
        wc.lpfnWndProc = LoggingWindowProc;
        wc.lpszClassName = m_className.c_str();
        ASSERT_NE(RegisterClassW(&wc), 0);
    }

    void TearDown() override { EXPECT_TRUE(UnregisterClassW(m_className.c_str(), nullptr)); }

    LPCWSTR ClassName() const { return m_className.c_str(); }

    HWND Create(MessageLog& log) {
        return CreateWindowExW(0, ClassName(), u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, &log);
    }

    // Takes and dispatches everything queued for the calling thread; returns how many
    // messages that was.
    static int PumpAll() {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            ++n;
        }
        return n;
    }

  private:
    WString m_className;
};

// A thread owning one logging window, running GetMessage / DispatchMessage until WM_QUIT.
class PumpingThread {
  public:
    PumpingThread(LPCWSTR className, MessageLog& log) {
        CEvent ready(true, false);
        m_thread = std::thread([&, className] {
            m_threadId = GetCurrentThreadId();
            m_hwnd =
                CreateWindowExW(0, className, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &log);
            ready.SetEvent();
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            if (IsWindow(m_hwnd))
                DestroyWindow(m_hwnd);
        });
        ready.Wait(INFINITE);
    }

    ~PumpingThread() { Stop(); }

    void Stop() {
        if (!m_thread.joinable())
            return;
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

    HWND Window() const { return m_hwnd; }
    DWORD ThreadId() const { return m_threadId; }

  private:
    std::thread m_thread;
    HWND m_hwnd = nullptr;  // written before ready is set, read after
    DWORD m_threadId = 0;   // likewise
};

}  // namespace qlpos::test
