// The process-wide registry of window classes behind RegisterClassW / UnregisterClassW, and
// the class lookup CreateWindowExW needs.
#pragma once

#include <memory>

#include "platform/window/window.h"

namespace qlpos::window_internal {

// A registered class. Everything but the window count is fixed at registration.
struct WindowClass {
    ATOM atom;
    WNDPROC proc;
    WString name;  // as registered, case preserved
};

// Finds the class named by nameOrAtom (a string or a MAKEINTATOM value) and counts one more
// window of it, so that it cannot be unregistered under that window. Null with
// ERROR_CANNOT_FIND_WND_CLASS when there is no such class.
std::shared_ptr<const WindowClass> AcquireWindowClass(LPCWSTR nameOrAtom);
// Counts one window of the class less; called once for each successful acquire.
void ReleaseWindowClass(const WindowClass& windowClass);

}  // namespace qlpos::window_internal
