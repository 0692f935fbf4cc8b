/*
 * Keeps a process-wide table from resource id to XPM picture; a handle is the picture's own
 * pointer, so turning one back into its picture needs neither table nor lock.
 */
#include "platform/ui/icons.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_iconLock;
std::map<UINT, const char* const*> g_icons;  // guarded by g_iconLock

}  // namespace

HICON RegisterIconResource(UINT id, const char* const* xpm) {
    std::lock_guard lock(g_iconLock);
    g_icons[id] = xpm;
    return const_cast<char**>(xpm);
}

HICON LoadIconResource(UINT id) {
    std::lock_guard lock(g_iconLock);
    const auto it = g_icons.find(id);
    return it == g_icons.end() ? nullptr : const_cast<char**>(it->second);
}

const char* const* IconXpm(HICON icon) {
    return static_cast<const char* const*>(icon);
}
