// Type information built from data, in the manner of oleaut32's CreateDispTypeInfo: a
// dispatch interface is described once as a table of METHODDATA / PARAMDATA and becomes an
// ITypeInfo that answers GetTypeAttr, GetFuncDesc, GetNames, GetIDsOfNames (case-insensitive)
// and GetDocumentation. Coclasses and a type library are assembled from such type infos, and
// RegisterTypeLib / UnRegisterTypeLib write and remove the standard HKEY_CLASSES_ROOT entries
// (TypeLib\{libid}\major.minor and Interface\{iid} for each dispatch interface).
#pragma once

#include "platform/automation/interfaces.h"

struct PARAMDATA {
    const OLECHAR* szName;
    VARTYPE vt;  // VT_I4, VT_BSTR, VT_BOOL, VT_DISPATCH, VT_VARIANT; | VT_BYREF for in/out
};

struct METHODDATA {
    const OLECHAR* szName;
    const PARAMDATA* ppdata;  // cArgs entries, first argument first
    DISPID dispid;
    UINT iMeth;
    CALLCONV cc;
    UINT cArgs;
    WORD wFlags;       // DISPATCH_METHOD, DISPATCH_PROPERTYGET...
    VARTYPE vtReturn;  // VT_EMPTY or VT_VOID for none
};

struct INTERFACEDATA {
    const METHODDATA* pmethdata;
    UINT cMembers;
};

// Type infos answer GetTypeAttr, GetFuncDesc, GetNames, GetIDsOfNames, GetDocumentation and
// (coclasses) GetRefTypeOfImplType / GetImplTypeFlags / GetRefTypeInfo / CreateInstance;
// Invoke, GetTypeComp, GetContainingTypeLib and the DLL-entry members answer E_NOTIMPL (an
// object's IDispatch::Invoke dispatches by itself). A FUNCDESC describes a VT_BYREF parameter
// as VT_PTR to its base type with PARAMFLAG_FIN | PARAMFLAG_FOUT, a by-value one with
// PARAMFLAG_FIN, and no result as VT_VOID; members sharing a DISPID answer as the first.

// As oleaut32: a dispatch type info without name or interface id.
HRESULT CreateDispTypeInfo(const INTERFACEDATA* pidata, LCID lcid, ITypeInfo** pptinfo);
// A named dispatch interface (TKIND_DISPATCH) with its interface id. The type info keeps its
// own copy of the data, so it stays valid after the module that described it is unloaded.
HRESULT CreateDispatchTypeInfo(const OLECHAR* name, REFIID iid, const INTERFACEDATA* pidata,
                               LCID lcid, ITypeInfo** pptinfo);
// A creatable coclass (TKIND_COCLASS) whose default interface is defaultInterface.
HRESULT CreateCoClassTypeInfo(const OLECHAR* name, REFCLSID clsid, ITypeInfo* defaultInterface,
                              ITypeInfo** pptinfo);
// A type library holding the given type infos (each AddRef'd).
HRESULT CreateTypeLib(const OLECHAR* name, REFGUID libid, WORD major, WORD minor, LCID lcid,
                      ITypeInfo* const* infos, UINT count, ITypeLib** pptlib);

// Writes HKCR\TypeLib\{libid}\<major>.<minor> (default: the library name), its
// "<lcid hex>\linux64" path entry, FLAGS and HELPDIR (szHelpDir, or the folder of szFullPath
// when null), and HKCR\Interface\{iid} (default: the interface name; ProxyStubClsid and
// ProxyStubClsid32 = PSDispatch; TypeLib = {libid} with Version) for every dispatch interface.
// Version numbers are hexadecimal, as Windows writes them ("1.0", "1.a"). Returns S_OK or
// TYPE_E_REGISTRYACCESS.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes what RegisterTypeLib wrote for that library version, with the interfaces whose
// TypeLib names this library (and this version, when they carry one), and TypeLib\{libid}
// once no version is left. The version key goes as a whole whatever its locales, so lcid and
// syskind are not compared (a library registered for 0x409 is removed by a call naming 0).
// TYPE_E_REGISTRYACCESS on a store failure, TYPE_E_LIBNOTREGISTERED when it was not
// registered.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                          SYSKIND syskind);

// As oleaut32: names to member ids through a type info; DISP_E_UNKNOWNNAME when the member
// name (or a parameter name) is unknown, its id set to DISPID_UNKNOWN.
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
