// The process-wide table of windows: HWND values are ids into it, never pointers and never
// reused, so a stale handle is recognised instead of followed.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/window/window.h"
#include "platform/window/window_class.h"

namespace qlpos::window_internal {

class ThreadQueue;

enum class WindowState {
    Live,        // accepts posted and sent messages
    Destroying,  // DestroyWindow is sending WM_DESTROY / WM_NCDESTROY; refuses new messages
    Gone,        // out of the table; kept alive only by references still in flight
};

// One window. Only the owner thread changes its state (creation, DestroyWindow, thread exit);
// other threads read it, so it is atomic like the user data that any thread may set.
struct WindowRecord {
    HWND hwnd;
    DWORD ownerThread;
    WNDPROC proc;
    std::shared_ptr<const WindowClass> windowClass;
    std::shared_ptr<ThreadQueue> queue;  // the owner thread's queue
    std::atomic<WindowState> state{WindowState::Live};
    std::atomic<LONG_PTR> userData{0};

    bool IsLive() const { return state.load(std::memory_order_acquire) == WindowState::Live; }
};

// Adds a window owned by the calling thread under a fresh id.
std::shared_ptr<WindowRecord> AddWindow(std::shared_ptr<const WindowClass> windowClass,
                                        std::shared_ptr<ThreadQueue> queue, DWORD ownerThread);
// The window of hwnd while it is in the table (Live or Destroying), else null.
std::shared_ptr<WindowRecord> LookUpWindow(HWND hwnd);
// Takes the window out of the table; its id stays unused for the life of the process.
void RemoveWindow(HWND hwnd);
// Takes every window of the thread out of the table and returns them.
std::vector<std::shared_ptr<WindowRecord>> RemoveWindowsOf(DWORD ownerThread);

}  // namespace qlpos::window_internal
