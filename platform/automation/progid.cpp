// ProgID <-> CLSID through the class registrations under HKEY_CLASSES_ROOT.
#include "platform/automation/com.h"
#include "platform/automation/internal.h"

using qlpos::automation::ReadTextValue;

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = GUID_NULL;
    // A ProgID is one key name: a separator would reach into some other key.
    const WStringView name(progId);
    if (name.empty() || name.find(u'\\') != WStringView::npos)
        return CO_E_CLASSSTRING;
    WString text;
    // For "App.Doc" this reads the default value of App.Doc\CLSID. A value that is not text also
    // comes back as ERROR_FILE_NOT_FOUND, so it too ends as CO_E_CLASSSTRING.
    const LONG error =
        ReadTextValue(HKEY_CLASSES_ROOT, (WString(name) + u"\\CLSID").c_str(), u"", &text);
    if (error == ERROR_FILE_NOT_FOUND)
        return CO_E_CLASSSTRING;
    if (error != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    // Text that is no valid CLSID is reported with the error of CLSIDFromString itself.
    return CLSIDFromString(text.c_str(), clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* progId) {
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    WString text;
    const LONG error = ReadTextValue(
        HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidToString(clsid) + u"\\ProgID").c_str(), u"", &text);
    // An empty ProgID value counts as none, so the caller gets an error rather than an empty
    // string.
    if (error == ERROR_FILE_NOT_FOUND || (error == ERROR_SUCCESS && text.empty()))
        return REGDB_E_CLASSNOTREG;
    if (error != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    *progId = SysAllocStringView(text);
    return *progId ? S_OK : E_OUTOFMEMORY;
}
