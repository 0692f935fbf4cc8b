// The four entry points of the in-process server; the only symbols the library exports.
#include <dlfcn.h>

#include <filesystem>

#include "service/foundation/module.h"
#include "service/foundation/registration.h"

#define QLPOS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The full path of this library file, as the loader found it.
WString LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ignored;
    const auto path = std::filesystem::absolute(info.dli_fname, ignored);
    return Utf8ToWide(path.string());
}

}  // namespace

QLPOS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    return TheApp().GetClassObject(clsid, iid, ppv);
}

QLPOS_EXPORT HRESULT DllCanUnloadNow() {
    return TheApp().CanUnload() ? S_OK : S_FALSE;
}

QLPOS_EXPORT HRESULT DllRegisterServer() {
    const WString path = LibraryPath();
    if (path.empty())
        return SELFREG_E_CLASS;
    return RegisterServer(path);
}

QLPOS_EXPORT HRESULT DllUnregisterServer() {
    return UnregisterServer();
}
