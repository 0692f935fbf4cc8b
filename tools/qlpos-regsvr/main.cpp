// qlpos-regsvr [-u] [--instdir DIR] LIBRARY: registers an in-process server library by calling
// its DllRegisterServer (or, with -u, DllUnregisterServer), as regsvr32 does, in the registry
// store that $QLPOS_REGISTRY names.
//
// Registering the installed service library also records the installation folder (InstDir),
// where the setup utility finds the model files: the folder the install put beside the
// library (QLPOS_MODELS_FROM_LIBDIR, relative to the library's folder), or --instdir DIR.
// Unregistering removes an InstDir that names that folder.
//
// Exit codes follow regsvr32: 0 success, 1 bad arguments, 3 the library cannot be loaded,
// 4 the entry point is missing, 5 the entry point reported a failure.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/automation/com.h"
#include "platform/base/trusted_library.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kBadArguments = 1;
constexpr int kLoadFailed = 3;
constexpr int kEntryMissing = 4;
constexpr int kCallFailed = 5;

constexpr char16_t kInstallKey[] = u"Software\\OLEforRetail\\ServiceInfo\\Quorel OPOS";

constexpr char kUsage[] =
    "usage: qlpos-regsvr [-u] [--instdir DIR] LIBRARY\n"
    "\n"
    "Registers the in-process server LIBRARY (such as libQLPOSPrinter.so) in the registry\n"
    "store, as regsvr32 does; -u unregisters it. Registering the installed service library\n"
    "also records its installation folder (InstDir), where qlpos-setup finds the model files:\n"
    "the models folder installed with it, or DIR.\n"
    "The store is the file $QLPOS_REGISTRY names, else /var/lib/qlpos/registry.db.\n";

int Usage(FILE* to, int code) {
    std::fputs(kUsage, to);
    return code;
}

// The models folder installed with the library at path, or "" when there is none.
std::filesystem::path InstalledModels(const std::filesystem::path& library) {
#ifdef QLPOS_MODELS_FROM_LIBDIR
    std::error_code error;
    const auto folder =
        std::filesystem::weakly_canonical(library.parent_path() / QLPOS_MODELS_FROM_LIBDIR, error);
    if (!error && std::filesystem::is_directory(folder, error))
        return folder;
#else
    (void)library;
#endif
    return {};
}

// Records (or, with instDir empty, removes when it names former) the installation folder.
// FALSE with a message on standard error when the store refuses.
bool RecordInstDir(const std::filesystem::path& instDir, const std::filesystem::path& former) {
    CRegKey key;
    LONG rc = key.Create(HKEY_LOCAL_MACHINE, kInstallKey);
    if (rc == ERROR_SUCCESS) {
        if (!instDir.empty()) {
            rc = key.SetStringValue(u"InstDir", Utf8ToWide(instDir.string()));
        } else {
            DWORD type = 0;
            std::vector<BYTE> data;
            const WString expected = Utf8ToWide(former.string());
            if (key.QueryValue(u"InstDir", &type, &data) == ERROR_SUCCESS && type == REG_SZ) {
                WString recorded(data.size() / 2, u'\0');
                std::memcpy(recorded.data(), data.data(), recorded.size() * 2);
                recorded.resize(std::min(recorded.size(), recorded.find(u'\0')));
                if (recorded == expected)
                    rc = key.DeleteValue(u"InstDir");
            }
        }
    }
    if (rc != ERROR_SUCCESS) {
        const std::string problem = RegStoreProblem();
        std::fprintf(stderr, "qlpos-regsvr: the installation folder could not be %s: %s\n",
                     instDir.empty() ? "removed" : "recorded",
                     problem.empty() ? ("error " + std::to_string(rc)).c_str() : problem.c_str());
        return false;
    }
    if (!instDir.empty())
        std::printf("InstDir %s recorded.\n", instDir.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* library = nullptr;
    const char* instDirArgument = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return Usage(stdout, 0);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("qlpos-regsvr %s\n", QLPOS_PACKAGE_VERSION);
            return 0;
        } else if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
            unregister = true;
        } else if (std::strcmp(argv[i], "--instdir") == 0 && i + 1 < argc) {
            instDirArgument = argv[++i];
        } else if (!library && argv[i][0] != '-') {
            library = argv[i];
        } else {
            return Usage(stderr, kBadArguments);
        }
    }
    if (!library)
        return Usage(stderr, kBadArguments);

    // dlopen searches the library path for a bare name; a file argument is meant as a file.
    std::error_code ignored;
    const std::filesystem::path path = std::filesystem::absolute(library, ignored);
    // Every point-of-sale process will load what is registered here.
    std::string reason;
    void* module = qlpos::OpenTrustedLibrary(path, RTLD_NOW | RTLD_LOCAL, &reason);
    if (!reason.empty()) {
        std::fprintf(stderr, "qlpos-regsvr: %s is not registered: %s\n", library, reason.c_str());
        return kLoadFailed;
    }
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
        if (const std::string problem = RegStoreProblem(); !problem.empty())
            std::fprintf(stderr, "qlpos-regsvr: %s\n", problem.c_str());
        return kCallFailed;
    }
    std::printf("%s in %s succeeded.\n", entry, library);

    std::filesystem::path instDir = instDirArgument
                                        ? std::filesystem::absolute(instDirArgument, ignored)
                                        : InstalledModels(path);
    if (!instDir.empty() && !RecordInstDir(unregister ? std::filesystem::path() : instDir, instDir))
        return kCallFailed;
    return 0;
}
