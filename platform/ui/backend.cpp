/*
 * Holds the process-wide dialog backend and message-box title, and routes message boxes to
 * whichever backend is installed or can be loaded for a display.
 */
#include "platform/ui/backend.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<IDialogBackend*> g_pBackend{nullptr};
std::mutex g_titleLock;
WString g_appTitle;  // guarded by g_titleLock

}  // namespace

IDialogBackend* SetDialogBackend(IDialogBackend* backend) {
    return g_pBackend.exchange(backend);
}

IDialogBackend* GetDialogBackend() {
    return g_pBackend.load();
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // The pointer is read once, so a concurrent exchange cannot change it between the null check
    // and the call.
    IDialogBackend* backend = g_pBackend.load();
    if (!backend)
        backend = GetDisplayDialogBackend();
    if (!backend)
        return 0;
    return backend->MessageBox(owner, text ? WStringView(text) : WStringView(), caption, type);
}

void SetAppTitle(WStringView title) {
    std::lock_guard lock(g_titleLock);
    g_appTitle.assign(title);
}

WString GetAppTitle() {
    std::lock_guard lock(g_titleLock);
    return g_appTitle;
}
