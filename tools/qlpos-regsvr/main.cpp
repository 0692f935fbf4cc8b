// qlpos-regsvr [-u] LIBRARY: registers an in-process server library by calling its
// DllRegisterServer (or, with -u, DllUnregisterServer), as regsvr32 does, in the registry
// store that $QLPOS_REGISTRY names.
//
// Exit codes follow regsvr32: 0 success, 1 bad arguments, 3 the library cannot be loaded,
// 4 the entry point is missing, 5 the entry point reported a failure.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/automation/com.h"

namespace {

constexpr int kBadArguments = 1;
constexpr int kLoadFailed = 3;
constexpr int kEntryMissing = 4;
constexpr int kCallFailed = 5;

int Usage() {
    std::fprintf(stderr, "usage: qlpos-regsvr [-u] LIBRARY\n");
    return kBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
            unregister = true;
        } else if (!library && argv[i][0] != '-') {
            library = argv[i];
        } else {
            return Usage();
        }
    }
    if (!library)
        return Usage();

    // dlopen searches the library path for a bare name; a file argument is meant as a file.
    std::error_code ignored;
    const std::string path = std::filesystem::absolute(library, ignored).string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "qlpos-regsvr: cannot load %s: %s\n", library, dlerror());
        return kLoadFailed;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<PFN_DllRegisterServer>(dlsym(module, entry));
    if (!call) {
        std::fprintf(stderr, "qlpos-regsvr: %s was loaded, but the %s entry point was not found\n",
                     library, entry);
        dlclose(module);
        return kEntryMissing;
    }
    const HRESULT hr = call();
    dlclose(module);
    if (FAILED(hr)) {
        std::fprintf(stderr, "qlpos-regsvr: %s in %s failed with error code 0x%08X\n", entry,
                     library, static_cast<unsigned>(hr));
        return kCallFailed;
    }
    std::printf("%s in %s succeeded.\n", entry, library);
    return 0;
}
