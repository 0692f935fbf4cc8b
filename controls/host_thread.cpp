#include "controls/host_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/window/window.h"

namespace opos {
namespace {

constexpr char16_t kWindowClass[] = u"QlposControlHost";
// lParam: the CHostThread::Call to run. Answered 1 once it has run.
constexpr UINT WM_HOST_CALL = WM_USER + 1;
// Ends the host thread's loop.
constexpr UINT WM_HOST_STOP = WM_USER + 2;

LRESULT HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_HOST_CALL: {
            auto* call = reinterpret_cast<CHostThread::Call*>(lParam);
            try {
                call->invoke(call->target);
            } catch (...) {
                call->failure = std::current_exception();
            }
            return 1;
        }
        case WM_HOST_STOP:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

struct CHostThread::State {
    std::thread thread;
    // Written by the host thread before it reports ready, fixed from then on.
    HWND window = nullptr;
    DWORD threadId = 0;
};

CHostThread& CHostThread::Instance() {
    // Never freed, only stopped at exit: a control object the application keeps in a static
    // made before its first control object is destroyed after this, and must still find it
    // (stopped; its calls then run on the exiting thread).
    static CHostThread* const host = new CHostThread;
    static const struct Stopper {
        ~Stopper() { host->Stop(); }
    } stopper;
    return *host;
}

CHostThread::CHostThread() : m_state(std::make_unique<State>()) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);

    std::mutex lock;
    std::condition_variable readyChanged;
    bool ready = false;
    m_state->thread = std::thread([&] {
        const HWND window = CreateWindowExW(0, kWindowClass, u"", WS_OVERLAPPED, 0, 0, 0, 0,
                                            nullptr, nullptr, nullptr, nullptr);
        {
            // Notified under the lock: the waiter's lock and condition variable end with the
            // constructor, which may return as soon as it sees ready.
            std::lock_guard guard(lock);
            m_state->window = window;
            m_state->threadId = GetCurrentThreadId();
            ready = true;
            readyChanged.notify_one();
        }
        if (!window)
            return;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DestroyWindow(window);
    });
    std::unique_lock guard(lock);
    readyChanged.wait(guard, [&] { return ready; });
}

void CHostThread::Stop() {
    if (IsCurrent()) {
        // The process ends from a call the host thread runs: it cannot wait for itself.
        m_state->thread.detach();
        return;
    }
    // Once the thread has gone, its window is gone too: a call sent to it later is refused at
    // once (Run answers false).
    if (m_state->window)
        PostMessageW(m_state->window, WM_HOST_STOP, 0, 0);
    m_state->thread.join();
}

bool CHostThread::IsCurrent() const {
    return GetCurrentThreadId() == m_state->threadId;
}

bool CHostThread::RunErased(void* target, void (*invoke)(void* target)) {
    Call call{target, invoke, nullptr};
    if (IsCurrent()) {
        invoke(target);
        return true;
    }
    // A sent message is taken by the host thread's own loop and by any modal loop it runs,
    // and releases the caller with 0 should the host thread end before it takes it.
    if (!m_state->window ||
        SendMessageW(m_state->window, WM_HOST_CALL, 0, reinterpret_cast<LPARAM>(&call)) != 1)
        return false;
    if (call.failure)
        std::rethrow_exception(call.failure);
    return true;
}

}  // namespace opos
