/*
 * Keeps the process's dialog backend in an atomic pointer and its message box title under a lock,
 * and routes MessageBoxW to the backend.
 */
#include "platform/ui/backend.h"

#include <atomic>

#include "platform/sync/mutex.h"

namespace {

std::atomic<IDialogBackend*> g_pBackend{nullptr};
CMutex g_titleLock;
WString g_appTitle GUARDED_BY(g_titleLock);

}  // namespace

IDialogBackend* SetDialogBackend(IDialogBackend* backend) {
    return g_pBackend.exchange(backend);
}

// Gives only what SetDialogBackend installed; unlike MessageBoxW it does not fall back to
// GetDisplayDialogBackend, so null is possible with a display.
IDialogBackend* GetDialogBackend() {
    return g_pBackend.load();
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    IDialogBackend* backend = g_pBackend.load();
    if (!backend)
        backend = GetDisplayDialogBackend();
    if (!backend)
        return 0;
    return backend->MessageBox(owner, text ? WStringView(text) : WStringView(), caption, type);
}

void SetAppTitle(WStringView title) {
    CLock lock(g_titleLock);
    g_appTitle.assign(title);
}

WString GetAppTitle() {
    CLock lock(g_titleLock);
    return g_appTitle;
}
