// Window lifetime and per-window data: creation with WM_NCCREATE / WM_CREATE, destruction
// with WM_DESTROY / WM_NCDESTROY on the owner thread, user data, DefWindowProcW.
#include <unistd.h>

#include "platform/window/thread_queues.h"
#include "platform/window/window.h"
#include "platform/window/window_table.h"

using namespace qlpos::window_internal;

namespace {

std::shared_ptr<WindowRecord> WindowOrError(HWND hwnd) {
    auto window = LookUpWindow(hwnd);
    if (!window)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

// The window whose long at index the Get/SetWindowLongPtr calls reach, or null with the error
// set; only the user data is kept.
std::shared_ptr<WindowRecord> UserDataWindow(HWND hwnd, int index) {
    auto window = WindowOrError(hwnd);
    if (window && index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    return window;
}

LRESULT CallProc(const WindowRecord& window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return window.proc(window.hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE hInstance,
                     LPVOID lpParam) {
    auto queue = CurrentQueue();
    if (queue->IsClosed()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    auto windowClass = AcquireWindowClass(className);
    if (!windowClass)
        return nullptr;
    const auto window = AddWindow(std::move(windowClass), std::move(queue), GetCurrentThreadId());
    const HWND hwnd = window->hwnd;

    CREATESTRUCTW create{
        lpParam,    hInstance, menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    bool created = CallProc(*window, WM_NCCREATE, 0, createParam) != FALSE;
    // The procedure may destroy the window itself while it is being created.
    created = created && window->IsLive();
    created = created && CallProc(*window, WM_CREATE, 0, createParam) != -1;
    created = created && window->IsLive();
    if (!created) {
        if (window->IsLive())
            DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    const auto window = WindowOrError(hwnd);
    if (!window)
        return FALSE;
    if (window->ownerThread != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    // Only the owner (this thread) changes the state, so no other thread can race this test.
    if (!window->IsLive()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Refuse new messages first, then drop what is queued: a post that got in before the
    // state change is in the queue by the time DropWindow takes the queue lock.
    window->state.store(WindowState::Destroying, std::memory_order_release);
    window->queue->DropWindow(*window);
    CallProc(*window, WM_DESTROY, 0, 0);
    CallProc(*window, WM_NCDESTROY, 0, 0);
    window->state.store(WindowState::Gone, std::memory_order_release);
    RemoveWindow(hwnd);
    ReleaseWindowClass(*window->windowClass);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return LookUpWindow(hwnd) != nullptr ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    const auto window = WindowOrError(hwnd);
    if (!window)
        return 0;
    if (processId != nullptr)
        *processId = static_cast<DWORD>(getpid());
    return window->ownerThread;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    const auto window = UserDataWindow(hwnd, index);
    return window ? window->userData.exchange(value, std::memory_order_acq_rel) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    const auto window = UserDataWindow(hwnd, index);
    return window ? window->userData.load(std::memory_order_acquire) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        default:
            return 0;
    }
}
