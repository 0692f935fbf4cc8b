/*
 * Derives the default store file from where the platform library lies: DefaultStorePath asks
 * dladdr for the library's file, and StorePathForLibraryFolder strips the installed library folder
 * off the end of its folder to get the prefix. When a step fails or the folder does not fit, the
 * answer is kSystemStorePath.
 */
#include "platform/registry/default_store.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qlpos::registry {

namespace {

namespace fs = std::filesystem;

// Path components of path, without empty ones and ".".
std::vector<std::string> Components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path.lexically_normal()) {
        const std::string text = part.string();
        if (!text.empty() && text != "." && text != "/")
            parts.push_back(text);
    }
    return parts;
}

}  // namespace

std::string StorePathForLibraryFolder(const std::string& libraryFolder, const std::string& libdir) {
    const fs::path folder(libraryFolder);
    const fs::path relative(libdir);
    if (!folder.is_absolute() || relative.empty() || relative.is_absolute())
        return kSystemStorePath;
    std::vector<std::string> parts = Components(folder);
    const std::vector<std::string> tail = Components(relative);
    // The size test must come before std::equal, which reads as many elements from parts as tail
    // has. The comparison runs from the end: /opt/pos/lib/x86_64-linux-gnu with libdir
    // lib/x86_64-linux-gnu leaves /opt/pos, and so /opt/pos/var/registry.db.
    if (tail.empty() || tail.size() > parts.size() ||
        !std::equal(tail.rbegin(), tail.rend(), parts.rbegin()))
        return kSystemStorePath;
    parts.resize(parts.size() - tail.size());
    fs::path prefix = "/";
    for (const std::string& part : parts)
        prefix /= part;
    if (prefix == "/" || prefix == "/usr" || prefix == "/usr/local")
        return kSystemStorePath;
    return (prefix / "var" / "registry.db").string();
}

std::string DefaultStorePath() {
    Dl_info info{};
    // Any function of this library tells where the library lies.
    if (dladdr(reinterpret_cast<const void*>(&DefaultStorePath), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return kSystemStorePath;
    std::error_code error;
    fs::path library = fs::absolute(info.dli_fname, error);
    if (error)
        return kSystemStorePath;
    return StorePathForLibraryFolder(library.parent_path().string(), QLPOS_INSTALL_LIBDIR);
}

}  // namespace qlpos::registry
