// A fake control object, a hidden window on the test's thread that records the error answers
// the delivery thread posts to it, and a sink wired to both.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "service/foundation/event_sink.h"
#include "service/foundation/hidden_window.h"
#include "tests/service/foundation/events/fake_control_object.h"

namespace qlpos::test {

// A generous limit for conditions that come at once when the code is right.
constexpr DWORD kLimitMs = 10000;

class SinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_window = CreateServiceWindow(u"EventSinkTestWnd", &WindowProc, &m_answers);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        // A call a test left open must end before the fake and the window go.
        m_control->Unblock();
        if (m_sink)
            m_sink->StopDelivery();
        m_sink.reset();
        EXPECT_TRUE(m_control->WaitForRefs(1)) << "the sink kept the control object";
        DestroyServiceWindow(m_window, u"EventSinkTestWnd");
    }

    // A sink for the fake and the window; started unless told otherwise.
    void MakeSink(IEventSinkOwner* owner = nullptr, bool start = true) {
        m_sink = CreateEventSink(m_control.Get(), m_window, owner);
        ASSERT_NE(m_sink, nullptr);
        if (start) {
            ASSERT_TRUE(m_sink->StartDelivery());
        }
    }

    // Dispatches this thread's messages until pred holds or limitMs pass.
    bool PumpUntil(const std::function<bool()>& pred, DWORD limitMs = kLimitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            if (pred())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()),
                                      QS_ALLINPUT);
        }
    }
    // Dispatches what is already queued for this thread.
    void PumpPending() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    ComPtr<CFakeControlObject> m_control = CFakeControlObject::Create();
    HWND m_window = nullptr;
    std::vector<LONG> m_answers;  // wParam of every WM_ERROR_RESPONSE, in order
    std::shared_ptr<EventSink> m_sink;

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* answers =
            static_cast<std::vector<LONG>*>(ServiceWindowObject(window, message, lParam));
        if (answers && message == WM_ERROR_RESPONSE)
            answers->push_back(static_cast<LONG>(wParam));
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

}  // namespace qlpos::test
