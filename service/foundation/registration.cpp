/*
 * Writes and removes the registry entries through which COM finds this library: its type library
 * and, for each coclass, a ProgID key and a CLSID key. Both directions handle the type library
 * first and then walk CoClasses(), stopping at the first failure with the SELFREG code of the
 * failing stage.
 */
#include "service/foundation/registration.h"

#include <filesystem>

#include "platform/automation/comptr.h"
#include "platform/automation/typeinfo.h"
#include "platform/registry/registry.h"
#include "service/foundation/coclasses.h"
#include "service/foundation/guids.h"

namespace {

// The two keys point at each other, so a client can start from the ProgID or the CLSID;
// InprocServer32 then leads to the library file.
LONG RegisterClass(const CoClassInfo& coclass, WStringView libraryPath) {
    const WString progId = coclass.progId;
    const WString clsid = GuidToString(*coclass.clsid);
    const WString clsidKey = u"CLSID\\" + clsid;
    return RegSetStrings(HKEY_CLASSES_ROOT,
                         {
                             {progId, u"", progId},
                             {progId + u"\\CLSID", u"", clsid},
                             {clsidKey, u"", progId},
                             {clsidKey + u"\\ProgID", u"", progId},
                             {clsidKey + u"\\InprocServer32", u"", libraryPath},
                             {clsidKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
                         });
}

// A key that is already gone counts as removed.
bool RemoveTree(const WString& path) {
    const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace

HRESULT RegisterServer(WStringView libraryPath) {
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadLibraryTypeLib(lib.ReleaseAndGetAddressOf())))
        return SELFREG_E_TYPELIB;
    const WString path(libraryPath);
    // The help directory is the library's own folder: /opt/pos/lib.so gives /opt/pos.
    const WString helpDir = std::filesystem::path(WideToUtf8(path)).parent_path().u16string();
    if (FAILED(RegisterTypeLib(lib.Get(), path.c_str(), helpDir.c_str()))) {
        return SELFREG_E_TYPELIB;
    }
    for (const CoClassInfo& coclass : CoClasses()) {
        if (RegisterClass(coclass, libraryPath) != ERROR_SUCCESS)
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterServer() {
    // Version 1.0 and language 0 must match what the type library itself declares, since
    // registration takes them from there.
    const HRESULT hr = UnRegisterTypeLib(LIBID_QLPOSPrinter, 1, 0, 0, SYS_WIN64);
    if (FAILED(hr) && hr != TYPE_E_LIBNOTREGISTERED)
        return SELFREG_E_TYPELIB;
    for (const CoClassInfo& coclass : CoClasses()) {
        if (!RemoveTree(coclass.progId) || !RemoveTree(u"CLSID\\" + GuidToString(*coclass.clsid))) {
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}
