/*
 * Keeps a locked table from resource ids to XPM pictures; a handle is the picture's own pointer,
 * so IconXpm needs neither the table nor the lock to turn it back.
 */
#include "platform/ui/icons.h"

#include <map>

#include "platform/sync/mutex.h"

namespace {

CMutex g_iconLock;
std::map<UINT, const char* const*> g_icons GUARDED_BY(g_iconLock);

}  // namespace

HICON RegisterIconResource(UINT id, const char* const* xpm) {
    CLock lock(g_iconLock);
    g_icons[id] = xpm;
    return const_cast<char**>(xpm);
}

HICON LoadIconResource(UINT id) {
    CLock lock(g_iconLock);
    const auto it = g_icons.find(id);
    return it == g_icons.end() ? nullptr : const_cast<char**>(it->second);
}

const char* const* IconXpm(HICON icon) {
    return static_cast<const char* const*>(icon);
}
