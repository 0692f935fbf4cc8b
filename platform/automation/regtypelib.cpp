// RegisterTypeLib / UnRegisterTypeLib: the HKEY_CLASSES_ROOT entries by which a type library
// and its dispatch interfaces are found. Versions and locales are written in hexadecimal, as
// Windows writes them; the path entry is "linux64" where Windows has "win32" / "win64".
#include <cstdio>

#include "platform/automation/comptr.h"
#include "platform/automation/internal.h"
#include "platform/automation/typeinfo.h"

namespace {

// Lower-case digits without prefix or padding: 1033 gives "409" and 0 gives "0". A 32-bit value
// needs at most eight digits, so the buffer cannot be outgrown.
WString Hex(DWORD value) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
    return WString(buffer, buffer + n);
}

// Used for the FLAGS value, which is decimal while versions and locales are hexadecimal.
WString Decimal(DWORD value) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    return WString(buffer, buffer + n);
}

// Version 10.2 becomes "a.2". Registration and removal both build their key name here, so a change
// to the format would leave existing entries unfindable.
WString VersionText(WORD major, WORD minor) {
    return Hex(major) + u"." + Hex(minor);
}

WString LibraryKey(REFGUID libid) {
    return u"TypeLib\\" + GuidToString(libid);
}

// The part before the last separator of either kind: "/opt/a/b.tlb" gives "/opt/a". For "/b.tlb"
// the root "/" is kept instead of being cut to nothing, and a bare file name gives an empty
// string.
WString FolderOf(WStringView path) {
    const size_t slash = path.find_last_of(u"/\\");
    if (slash == WStringView::npos)
        return {};
    return WString(path.substr(0, slash == 0 ? 1 : slash));
}

// Writes the Interface key of one dispatch interface. The TypeLib subkey it leaves, with the
// library id and version, is what BelongsTo checks at removal, so the two must stay in step. A
// failed description call is turned into a Win32 code because the registry functions around it
// speak LONG.
LONG RegisterInterface(ITypeInfo* info, const WString& libid, const WString& version) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)))
        return ERROR_NOT_ENOUGH_MEMORY;
    // The key text takes its own copy of the GUID, since attr is gone after the next call.
    const WString key = u"Interface\\" + GuidToString(attr->guid);
    info->ReleaseTypeAttr(attr);
    CBstr name;
    if (FAILED(info->GetDocumentation(MEMBERID_NIL, name.ReleaseAndGetAddressOf(), nullptr, nullptr,
                                      nullptr)))
        return ERROR_NOT_ENOUGH_MEMORY;
    const WString proxy = GuidToString(CLSID_PSDispatch);
    return RegSetStrings(HKEY_CLASSES_ROOT, {
                                                {key, u"", BstrView(name.Get())},
                                                {key + u"\\ProxyStubClsid", u"", proxy},
                                                {key + u"\\ProxyStubClsid32", u"", proxy},
                                                {key + u"\\TypeLib", u"", libid},
                                                {key + u"\\TypeLib", u"Version", version},
                                            });
}

// Writes the library's own keys, then walks its type infos and registers the dispatch interfaces
// among them. The first registry error ends the walk and is returned.
LONG RegisterLibrary(ITypeLib* ptlib, const TLIBATTR& attr, LPCOLESTR fullPath, LPCOLESTR helpDir) {
    CBstr name;
    if (FAILED(
            ptlib->GetDocumentation(-1, name.ReleaseAndGetAddressOf(), nullptr, nullptr, nullptr)))
        return ERROR_NOT_ENOUGH_MEMORY;
    const WString version = VersionText(attr.wMajorVerNum, attr.wMinorVerNum);
    const WString versionKey = LibraryKey(attr.guid) + u"\\" + version;
    const WString flags = Decimal(attr.wLibFlags);
    // Only a null helpDir falls back to the library's folder; an empty string is written as given.
    const WString folder = helpDir ? WString(helpDir) : FolderOf(fullPath);
    LONG error = RegSetStrings(
        HKEY_CLASSES_ROOT, {
                               {versionKey, u"", BstrView(name.Get())},
                               {versionKey + u"\\" + Hex(attr.lcid) + u"\\linux64", u"", fullPath},
                               {versionKey + u"\\FLAGS", u"", flags},
                               {versionKey + u"\\HELPDIR", u"", folder},
                           });
    const WString libid = GuidToString(attr.guid);
    const UINT count = ptlib->GetTypeInfoCount();
    for (UINT i = 0; error == ERROR_SUCCESS && i < count; ++i) {
        TYPEKIND kind;
        ComPtr<ITypeInfo> info;
        // Coclasses and other kinds get no Interface key. A type info whose kind cannot be read is
        // passed over without failing the registration.
        if (FAILED(ptlib->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH)
            continue;
        if (SUCCEEDED(ptlib->GetTypeInfo(i, info.ReleaseAndGetAddressOf())))
            error = RegisterInterface(info.Get(), libid, version);
    }
    return error;
}

// Whether HKCR\Interface\<iid> was registered for this library version (an entry without a
// Version belongs to the library whatever its version).
bool BelongsTo(const WString& iid, REFGUID libid, const WString& version) {
    const WString typeLibKey = u"Interface\\" + iid + u"\\TypeLib";
    WString text;
    GUID registered;
    // The ids are compared as GUIDs, not as text, so the letter case in the registry does not
    // matter. The order of the tests also keeps registered from being read before CLSIDFromString
    // has filled it.
    if (qlpos::automation::ReadTextValue(HKEY_CLASSES_ROOT, typeLibKey.c_str(), u"", &text) !=
            ERROR_SUCCESS ||
        FAILED(CLSIDFromString(text.c_str(), &registered)) || registered != libid)
        return false;
    const LONG error =
        qlpos::automation::ReadTextValue(HKEY_CLASSES_ROOT, typeLibKey.c_str(), u"Version", &text);
    // The version is compared without regard to case, so an entry written as "A.2" matches "a.2".
    return error == ERROR_FILE_NOT_FOUND ||
           (error == ERROR_SUCCESS && qlpos::automation::SameName(text, version));
}

LONG RemoveInterfaces(REFGUID libid, const WString& version) {
    CRegKey interfaces;
    LONG error = interfaces.Open(HKEY_CLASSES_ROOT, u"Interface", KEY_ALL_ACCESS);
    // Without an Interface key there is nothing to remove, which counts as success.
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    for (const WString& iid : interfaces.SubKeyNames()) {
        // After the first failed deletion the remaining names are passed over, and that error is
        // returned.
        if (error == ERROR_SUCCESS && BelongsTo(iid, libid, version))
            error = interfaces.RecurseDeleteKey(iid.c_str());
    }
    return error;
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    if (!ptlib || !szFullPath)
        return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr))
        return hr;
    // The attributes are only borrowed for this call. The result is held in error so that they are
    // released on success and failure alike.
    const LONG error = RegisterLibrary(ptlib, *attr, szFullPath, szHelpDir);
    ptlib->ReleaseTLibAttr(attr);
    return error == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}

// One registration per version is kept whatever its locale, so lcid and syskind only have to
// be plausible: a library registered for 0x409 is removed by a call naming locale 0.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID /*lcid*/,
                          SYSKIND /*syskind*/) {
    const WString version = VersionText(wVerMajor, wVerMinor);
    CRegKey library;
    LONG error = library.Open(HKEY_CLASSES_ROOT, LibraryKey(libID).c_str(), KEY_ALL_ACCESS);
    // The version key is opened only to learn whether it exists: an unknown version must be
    // reported before any interface is removed. The inner block ends the handle's life before the
    // key is deleted below.
    if (error == ERROR_SUCCESS) {
        CRegKey versionKey;
        error = versionKey.Open(library.Get(), version.c_str(), KEY_READ);
    }
    if (error == ERROR_FILE_NOT_FOUND)
        return TYPE_E_LIBNOTREGISTERED;
    // Interfaces go before the version key. If their removal fails, the version key is still
    // there, so a repeated call finds the library and can carry on; in the other order it would
    // stop at TYPE_E_LIBNOTREGISTERED.
    if (error == ERROR_SUCCESS)
        error = RemoveInterfaces(libID, version);
    if (error == ERROR_SUCCESS)
        error = library.RecurseDeleteKey(version.c_str());
    DWORD subKeys = 0;
    if (error == ERROR_SUCCESS)
        error = RegQueryInfoKeyW(library.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The library key goes only with its last version: with 1.0 and 2.0 registered, removing 1.0
    // leaves one subkey and the key stays.
    if (error == ERROR_SUCCESS && subKeys == 0) {
        // The handle is given up first, because the key is now deleted through its parent.
        library.Close();
        CRegKey typeLibs;
        error = typeLibs.Open(HKEY_CLASSES_ROOT, u"TypeLib", KEY_ALL_ACCESS);
        if (error == ERROR_SUCCESS)
            error = typeLibs.DeleteSubKey(GuidToString(libID).c_str());
    }
    return error == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS;
}
