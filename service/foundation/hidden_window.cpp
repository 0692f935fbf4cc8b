#include "service/foundation/hidden_window.h"

#include "platform/sync/mutex.h"

namespace {

// Registration and unregistration of a class race between objects on several threads: the
// last window going must not unregister a class another object is about to use.
CMutex g_classLock;

}  // namespace

HWND CreateServiceWindow(LPCWSTR className, WNDPROC windowProc, void* object) {
    CLock lock(g_classLock);
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = className;
    // A class left registered without windows (their thread ended and took them along) may
    // name the procedure of a library copy that has since been unloaded: register it anew.
    // While windows of it exist, their objects keep this copy loaded and the class is ours.
    UnregisterClassW(className, nullptr);
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, u"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, object);
}

void DestroyServiceWindow(HWND window, LPCWSTR className) {
    if (!window)
        return;
    CLock lock(g_classLock);
    if (!DestroyWindow(window)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return;
    }
    UnregisterClassW(className, nullptr);  // ERROR_CLASS_HAS_WINDOWS while others are open
}

void* ServiceWindowObject(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
