#include "platform/base/trusted_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/base/trusted_file.h"
#include "platform/sync/mutex.h"

namespace qlpos {

namespace {

std::atomic<TrustedLibraryHook> g_hook{nullptr};

// Held from a load to its check: the linker fills an object's link map under a lock of its
// own that the thread sanitizer cannot see, so a second thread that reads the map of an
// object the first has just loaded would look like a race to it. Loads are rare.
CMutex g_loading;

// Whether handle is the object mapped from the checked file: the file at the name the linker
// recorded for it (the name given, or the first name of an object it already had for the same
// file) is still the checked one. Asking the linker instead (RTLD_NOLOAD on /proc/self/fd/N)
// would leave that name on the object, and a later look-up by the same name would answer
// from the name, whatever file descriptor N is by then.
bool LoadedFrom(void* handle, const CheckedFile& checked) {
    struct link_map* map = nullptr;
    struct stat info {};
    return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
           stat(map->l_name, &info) == 0 && info.st_dev == checked.device &&
           info.st_ino == checked.inode;
}

}  // namespace

void SetTrustedLibraryHook(TrustedLibraryHook hook) {
    g_hook.store(hook);
}

void* OpenTrustedLibrary(const std::string& path, int flags, std::string* reason) {
    reason->clear();
    CheckedFile checked;
    if (*reason = UntrustedFileReason(path, &checked); !reason->empty())
        return nullptr;
    if (!checked.exists)
        return dlopen(path.c_str(), flags);  // fails, and dlerror says so
    const int fd = ::open(checked.resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *reason = "the file " + checked.resolved + " was replaced while it was being opened";
        return nullptr;
    }
    void* handle = nullptr;
    if (*reason = UntrustedDescriptorReason(fd, checked); reason->empty()) {
        if (const TrustedLibraryHook hook = g_hook.load())
            hook(checked.resolved);
        // By the name given, links and all, so that the library knows itself by that name
        // (the path it registers): the check below holds whatever the links lead to by then.
        // A bare name would be looked for along the library path instead.
        const bool bare = path.find('/') == std::string::npos;
        CLock loading(g_loading);
        handle = dlopen(bare ? checked.resolved.c_str() : path.c_str(), flags);
        if (handle && !LoadedFrom(handle, checked)) {
            dlclose(handle);
            handle = nullptr;
            *reason = "the file " + checked.resolved +
                      " was replaced while it was being loaded; try again";
        }
    }
    ::close(fd);
    return handle;
}

}  // namespace qlpos
