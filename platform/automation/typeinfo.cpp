// Type infos built from METHODDATA tables (dispatch interfaces) and coclass type infos over
// them. Descriptions handed out by Get* are allocated per call and freed by the matching
// Release*; nothing is cached, so a type info holds no state beyond its construction data.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "platform/automation/com.h"
#include "platform/automation/comptr.h"
#include "platform/automation/internal.h"
#include "platform/automation/typeinfo.h"
#include "platform/automation/unknown_impl.h"

namespace qlpos::automation {

// Compares by Unicode case folding, which does not depend on the user's locale: "ITEM" equals
// "item". It serves member and parameter lookup here and the version check in regtypelib.cpp. A
// failure inside ICU counts as not equal.
bool SameName(WStringView a, WStringView b) {
    // ICU takes lengths as int32_t, so a longer string would be cut by the casts below.
    if (a.size() > INT32_MAX || b.size() > INT32_MAX)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order =
        u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                         reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                         U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

}  // namespace qlpos::automation

namespace {

using qlpos::automation::SameName;

// Turns a null name into an empty view, so table entries without a name can be compared and copied
// without a check at each use.
WStringView NameOf(const OLECHAR* name) {
    return name ? WStringView(name) : WStringView();
}

// Every out BSTR is allocated before any is stored, so a failure leaves the caller's slots
// untouched.
HRESULT StoreName(WStringView name, BSTR* out) {
    // A null slot means the caller does not want this string; nothing is allocated and the call
    // succeeds.
    if (!out)
        return S_OK;
    BSTR copy = SysAllocStringView(name);
    if (!copy)
        return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

// What every type info shares: the members that only some kinds answer.
class TypeInfoBase : public CUnknownImpl<ITypeInfo> {
  public:
    TypeInfoBase(WString name, REFGUID guid, LCID lcid)
        : m_name(std::move(name)), m_guid(guid), m_lcid(lcid) {}

    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (!ppTypeAttr)
            return E_INVALIDARG;
        // The braces zero the whole structure, so a field that neither this method nor
        // FillTypeAttr sets reads as 0 or null.
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (!attr)
            return E_OUTOFMEMORY;
        attr->guid = m_guid;
        attr->lcid = m_lcid;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->cbSizeInstance = sizeof(void*);
        attr->cbAlignment = alignof(void*);
        attr->tdescAlias.vt = VT_EMPTY;
        // Runs last, so a derived class may also replace what was set above. The caller's pointer
        // is stored only after the description is complete.
        FillTypeAttr(attr);
        *ppTypeAttr = attr;
        return S_OK;
    }
    HRESULT GetTypeComp(ITypeComp** ppTComp) override {
        if (ppTComp)
            *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetFuncDesc(UINT, FUNCDESC** ppFuncDesc) override {
        if (!ppFuncDesc)
            return E_INVALIDARG;
        *ppFuncDesc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetVarDesc(UINT, VARDESC** ppVarDesc) override {
        if (!ppVarDesc)
            return E_INVALIDARG;
        *ppVarDesc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetNames(MEMBERID, BSTR* rgBstrNames, UINT, UINT* pcNames) override {
        if (!rgBstrNames || !pcNames)
            return E_INVALIDARG;
        *pcNames = 0;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE* pRefType) override {
        if (!pRefType)
            return E_INVALIDARG;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetImplTypeFlags(UINT, INT* pImplTypeFlags) override {
        if (!pImplTypeFlags)
            return E_INVALIDARG;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
        if ((cNames && !rgszNames) || (cNames && !pMemId))
            return E_INVALIDARG;
        // The base knows no members, so every id is marked unknown. DispatchTypeInfo comes back
        // here when the first name is not one of its members.
        for (UINT i = 0; i < cNames; ++i)
            pMemId[i] = DISPID_UNKNOWN;
        return cNames ? DISP_E_UNKNOWNNAME : S_OK;
    }
    // Dispatch interfaces are invoked through their objects' own IDispatch::Invoke; calling
    // a vtable slot from a description is not offered.
    HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        WStringView name;
        // MEMBERID_NIL asks about the type itself. Any other id goes to MemberName, which the base
        // refuses, so a coclass can document only itself.
        if (memid == MEMBERID_NIL)
            name = m_name;
        else if (!MemberName(memid, &name))
            return TYPE_E_ELEMENTNOTFOUND;
        const HRESULT hr = StoreName(name, pBstrName);
        if (FAILED(hr))
            return hr;
        // No help texts are kept. The optional slots are cleared rather than refused, so a caller
        // asking for everything still gets the name and S_OK.
        if (pBstrDocString)
            *pBstrDocString = nullptr;
        if (pdwHelpContext)
            *pdwHelpContext = 0;
        if (pBstrHelpFile)
            *pBstrHelpFile = nullptr;
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppvObj) override {
        if (ppvObj)
            *ppvObj = nullptr;
        return E_NOTIMPL;
    }
    // Succeeds with a null string, which in COM stands for an empty one.
    HRESULT GetMops(MEMBERID, BSTR* pBstrMops) override {
        if (!pBstrMops)
            return E_INVALIDARG;
        *pBstrMops = nullptr;
        return S_OK;
    }
    // A type info may sit in several libraries (CreateTypeLib takes existing ones), so it
    // names none of them.
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
        if (ppTLib)
            *ppTLib = nullptr;
        if (pIndex)
            *pIndex = 0;
        return E_NOTIMPL;
    }
    // Pairs with the new in GetTypeAttr, so it must be given only structures that came from there.
    void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
    void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
        if (!pFuncDesc)
            return;
        // Each parameter owns at most one pointee, made by DescribeType; for a by-value type the
        // pointer is null and delete does nothing. GetFuncDesc also uses this method to drop a
        // half-built description, so it may rely only on the entries counted in cParams.
        for (SHORT i = 0; i < pFuncDesc->cParams; ++i)
            delete pFuncDesc->lprgelemdescParam[i].tdesc.lptdesc;
        delete[] pFuncDesc->lprgelemdescParam;
        delete pFuncDesc->elemdescFunc.tdesc.lptdesc;
        delete pFuncDesc;
    }
    void ReleaseVarDesc(VARDESC*) override {}

  protected:
    bool Implements(REFIID riid) const override { return riid == IID_ITypeInfo; }
    // Sets the kind-specific fields of a TYPEATTR the base has zeroed and filled.
    virtual void FillTypeAttr(TYPEATTR* attr) const = 0;
    virtual bool MemberName(MEMBERID, WStringView*) const { return false; }

    const GUID& Guid() const { return m_guid; }

  private:
    const WString m_name;
    const GUID m_guid;
    const LCID m_lcid;
};

// INVOKE_* and DISPATCH_* share their bit values; a member declared with several flags is
// described by the first of them, as a method before a property.
INVOKEKIND InvokeKindOf(WORD flags) {
    // The order of this list is the order of preference. Flags of DISPATCH_METHOD |
    // DISPATCH_PROPERTYGET (1 | 2) give INVOKE_FUNC, and so do flags that match none of the four.
    for (INVOKEKIND kind :
         {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF}) {
        if (flags & kind)
            return kind;
    }
    return INVOKE_FUNC;
}

// A parameter or result type: by-reference types become VT_PTR to their base type, which the
// caller frees with ReleaseFuncDesc. False when out of memory.
bool DescribeType(VARTYPE vt, TYPEDESC* desc) {
    // An empty type in the table means that a method returns nothing, which a TYPEDESC expresses
    // as VT_VOID.
    if (vt == VT_EMPTY)
        vt = VT_VOID;
    if (!(vt & VT_BYREF)) {
        *desc = {nullptr, vt};
        return true;
    }
    // VT_BYREF | VT_I4, for example, becomes VT_PTR pointing to a separate TYPEDESC of VT_I4. If
    // the allocation fails, desc is not touched, so a zeroed one can still be released.
    auto* pointee = new (std::nothrow) TYPEDESC{nullptr, static_cast<VARTYPE>(vt & ~VT_BYREF)};
    if (!pointee)
        return false;
    *desc = {pointee, VT_PTR};
    return true;
}

// Answers for a dispatch interface out of a private copy of its METHODDATA table. Lookups by id or
// name scan the table in declaration order, while GetFuncDesc takes the table index directly.
// Nothing changes after construction, so each answer depends only on the arguments.
class DispatchTypeInfo final : public TypeInfoBase {
  public:
    // The table must have passed IsWellFormed, because CopyOf follows its pointers and counts
    // without checking them.
    DispatchTypeInfo(WString name, REFIID iid, const INTERFACEDATA* data, LCID lcid)
        : TypeInfoBase(std::move(name), iid, lcid), m_data(CopyOf(*data)) {}

    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
        if (!ppFuncDesc)
            return E_INVALIDARG;
        *ppFuncDesc = nullptr;
        if (index >= m_data.cMembers)
            return TYPE_E_ELEMENTNOTFOUND;
        const METHODDATA& method = m_data.pmethdata[index];
        auto* desc = new (std::nothrow) FUNCDESC{};
        if (!desc)
            return E_OUTOFMEMORY;
        desc->memid = method.dispid;
        desc->funckind = FUNC_DISPATCH;
        desc->invkind = InvokeKindOf(method.wFlags);
        desc->callconv = method.cc;
        // The table holds a slot number, the description a byte offset: with 8-byte pointers slot
        // 9 becomes 72.
        desc->oVft = static_cast<SHORT>(method.iMeth * sizeof(void*));
        // ReleaseFuncDesc walks cParams entries: count them only once they exist.
        bool complete = DescribeType(method.vtReturn, &desc->elemdescFunc.tdesc);
        // A member without parameters keeps the null array pointer from the zeroed description.
        if (complete && method.cArgs) {
            // The braces zero the new entries, so an entry whose type could not be described still
            // holds a null pointer that can be deleted.
            desc->lprgelemdescParam = new (std::nothrow) ELEMDESC[method.cArgs]{};
            complete = desc->lprgelemdescParam != nullptr;
        }
        for (UINT i = 0; complete && i < method.cArgs; ++i) {
            ELEMDESC& param = desc->lprgelemdescParam[i];
            complete = DescribeType(method.ppdata[i].vt, &param.tdesc);
            // A PARAMDATA entry has a name and a type but no direction, so it is derived from the
            // type: by-reference parameters are marked in and out, the others in only.
            param.paramdesc.wParamFlags =
                param.tdesc.vt == VT_PTR ? PARAMFLAG_FIN | PARAMFLAG_FOUT : PARAMFLAG_FIN;
            // Counted even when DescribeType has just failed; the loop then ends, and the last
            // entry counted owns nothing.
            desc->cParams = static_cast<SHORT>(i + 1);
        }
        // One exit for every failed allocation above: ReleaseFuncDesc frees the parts that exist,
        // and the caller's pointer stays null.
        if (!complete) {
            ReleaseFuncDesc(desc);
            return E_OUTOFMEMORY;
        }
        *ppFuncDesc = desc;
        return S_OK;
    }

    HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
        if (!rgBstrNames || !pcNames)
            return E_INVALIDARG;
        *pcNames = 0;
        const METHODDATA* method = FindById(memid);
        if (!method)
            return TYPE_E_ELEMENTNOTFOUND;
        // The member's own name comes first, then its parameters. Two parameters and room for ten
        // give 3 names; room for two gives the member and its first parameter; room for none gives
        // 0 and S_OK.
        const UINT count = std::min<UINT>(cMaxNames, method->cArgs + 1);
        for (UINT i = 0; i < count; ++i) {
            rgBstrNames[i] =
                SysAllocStringView(NameOf(i == 0 ? method->szName : method->ppdata[i - 1].szName));
            // All or nothing: the strings made so far are freed and their slots cleared, and
            // pcNames is still 0, so the caller has nothing to free.
            if (!rgBstrNames[i]) {
                for (UINT j = 0; j < i; ++j) {
                    SysFreeString(rgBstrNames[j]);
                    rgBstrNames[j] = nullptr;
                }
                return E_OUTOFMEMORY;
            }
        }
        *pcNames = count;
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
        // Tested before the pointers, so an empty request may come with null arrays.
        if (cNames == 0)
            return S_OK;
        if (!rgszNames || !pMemId)
            return E_INVALIDARG;
        // Only the first name is looked up among the members; it decides whose parameters the
        // other names are matched against.
        const METHODDATA* method = FindByName(NameOf(rgszNames[0]));
        if (!method)
            return TypeInfoBase::GetIDsOfNames(rgszNames, cNames, pMemId);
        HRESULT hr = S_OK;
        pMemId[0] = method->dispid;
        // The names after the member's are its parameters; their ids are their positions.
        for (UINT i = 1; i < cNames; ++i) {
            pMemId[i] = DISPID_UNKNOWN;
            for (UINT p = 0; p < method->cArgs; ++p) {
                if (SameName(NameOf(rgszNames[i]), NameOf(method->ppdata[p].szName))) {
                    pMemId[i] = static_cast<MEMBERID>(p);
                    break;
                }
            }
            // An unknown parameter does not end the loop, so the caller sees which names failed.
            // For a member Add(x, y), the names Add, Y, z give its dispid, 1 and DISPID_UNKNOWN,
            // and the call returns DISP_E_UNKNOWNNAME.
            if (pMemId[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

  protected:
    void FillTypeAttr(TYPEATTR* attr) const override {
        attr->typekind = TKIND_DISPATCH;
        // The cast loses nothing, since IsWellFormed refuses more than 0xFFFF members.
        attr->cFuncs = static_cast<WORD>(m_data.cMembers);
        attr->cbSizeVft = 7 * sizeof(void*);  // IUnknown's three and IDispatch's four
        attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    }
    bool MemberName(MEMBERID memid, WStringView* name) const override {
        // The view handed back points into this object's own names and is valid only as long as
        // the object; GetDocumentation copies it at once.
        const METHODDATA* method = FindById(memid);
        if (method)
            *name = NameOf(method->szName);
        return method != nullptr;
    }

  private:
    // Members sharing an id (a property's get and put) answer with the first declared.
    const METHODDATA* FindById(MEMBERID memid) const {
        for (UINT i = 0; i < m_data.cMembers; ++i) {
            if (m_data.pmethdata[i].dispid == memid)
                return &m_data.pmethdata[i];
        }
        return nullptr;
    }
    // The first declared match wins, ignoring case, so a property's get and put entries under one
    // name resolve to the first of them.
    const METHODDATA* FindByName(WStringView name) const {
        for (UINT i = 0; i < m_data.cMembers; ++i) {
            if (SameName(name, NameOf(m_data.pmethdata[i].szName)))
                return &m_data.pmethdata[i];
        }
        return nullptr;
    }

    // The type info keeps its own copy of the description: a client may hold it after the
    // server that described the interface has been unloaded.
    INTERFACEDATA CopyOf(const INTERFACEDATA& data) {
        // Both vectors get their final size before the loop, and nothing resizes them later, so
        // the data() pointers stored below stay valid for the life of the object.
        m_params.resize(data.cMembers);
        // This copies the entries but not what they point to: names and parameter arrays are still
        // the caller's until the loop replaces them one by one.
        m_methods.assign(data.pmethdata, data.pmethdata + data.cMembers);
        for (UINT i = 0; i < data.cMembers; ++i) {
            METHODDATA& method = m_methods[i];
            method.szName = Keep(method.szName);
            // Must read the caller's array before ppdata is redirected to the copy. With no
            // parameters the range is empty, even if ppdata is null.
            m_params[i].assign(method.ppdata, method.ppdata + method.cArgs);
            for (PARAMDATA& param : m_params[i])
                param.szName = Keep(param.szName);
            method.ppdata = m_params[i].data();
        }
        return INTERFACEDATA{m_methods.data(), data.cMembers};
    }
    const OLECHAR* Keep(const OLECHAR* name) {
        if (!name)
            return nullptr;
        // Adding to the end of a deque leaves the strings already in it where they are. A vector
        // would move them as it grows, and the characters of a short string can lie inside the
        // string object, so pointers returned earlier would dangle.
        return m_names.emplace_back(name).c_str();
    }

    std::deque<WString> m_names;  // stable addresses
    std::vector<std::vector<PARAMDATA>> m_params;
    std::vector<METHODDATA> m_methods;
    // Must stay declared after the three containers above: members are initialized in declaration
    // order, and the initializer, CopyOf, fills those containers. The structure itself owns
    // nothing and points into m_methods.
    const INTERFACEDATA m_data;
};

// Describes a creatable class with exactly one implemented interface, its default. A client goes
// from index 0 through GetRefTypeOfImplType to a handle, and from the handle through
// GetRefTypeInfo to the interface's type info. The GUID kept by the base is the CLSID, which
// CreateInstance uses.
class CoClassTypeInfo final : public TypeInfoBase {
  public:
    // A coclass has no locale of its own here; the base gets 0.
    CoClassTypeInfo(WString name, REFCLSID clsid, ITypeInfo* defaultInterface)
        : TypeInfoBase(std::move(name), clsid, 0), m_default(defaultInterface) {}

    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
        if (!pRefType)
            return E_INVALIDARG;
        // The single implemented interface has index 0, matching the cImplTypes of 1 set in
        // FillTypeAttr.
        if (index != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = kDefaultInterface;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
        if (!pImplTypeFlags)
            return E_INVALIDARG;
        if (index != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        *pImplTypeFlags = IMPLTYPEFLAG_FDEFAULT;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_INVALIDARG;
        // Only the handle given out by GetRefTypeOfImplType is known. For any other the out
        // pointer is cleared, so the caller cannot release a stale one.
        if (hRefType != kDefaultInterface) {
            *ppTInfo = nullptr;
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *ppTInfo = ComPtr<ITypeInfo>(m_default).Detach();
        return S_OK;
    }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
        // Creation goes by CLSID and is limited to in-process servers; the default interface plays
        // no part in it.
        return CoCreateInstance(Guid(), pUnkOuter, CLSCTX_INPROC_SERVER, riid, ppvObj);
    }

  protected:
    void FillTypeAttr(TYPEATTR* attr) const override {
        attr->typekind = TKIND_COCLASS;
        attr->cImplTypes = 1;
        attr->wTypeFlags = TYPEFLAG_FCANCREATE;
    }

  private:
    // A handle has meaning only within the type info that gave it out, so a fixed number is
    // enough.
    static constexpr HREFTYPE kDefaultInterface = 0;
    // Holds a reference, so the interface description lives at least as long as the coclass that
    // names it.
    const ComPtr<ITypeInfo> m_default;
};

// Checks what CopyOf and the later casts rely on. The limits are the largest values of the fields
// they end up in: 0xFFFF for the WORD cFuncs and 0x7FFF for the SHORT cParams. An interface
// without members may have a null table. Members must have names, while parameters may lack them.
bool IsWellFormed(const INTERFACEDATA* data) {
    if (!data || data->cMembers > 0xFFFF || (data->cMembers && !data->pmethdata))
        return false;
    for (UINT i = 0; i < data->cMembers; ++i) {
        const METHODDATA& method = data->pmethdata[i];
        if (!method.szName || method.cArgs > 0x7FFF || (method.cArgs && !method.ppdata))
            return false;
    }
    return true;
}

HRESULT MakeDispatchInfo(const OLECHAR* name, REFIID iid, const INTERFACEDATA* pidata, LCID lcid,
                         ITypeInfo** pptinfo) {
    if (!pptinfo)
        return E_INVALIDARG;
    *pptinfo = nullptr;
    if (!IsWellFormed(pidata))
        return E_INVALIDARG;
    // Copying the names and tables can throw, and an exception must not pass through a function
    // that reports by HRESULT. The assignment happens only after construction, so on failure the
    // out pointer is still null.
    try {
        *pptinfo = new DispatchTypeInfo(WString(NameOf(name)), iid, pidata, lcid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace

// Without a name or id the type info reports GUID_NULL and an empty name, but its members resolve
// as in a named one.
HRESULT CreateDispTypeInfo(const INTERFACEDATA* pidata, LCID lcid, ITypeInfo** pptinfo) {
    return MakeDispatchInfo(nullptr, GUID_NULL, pidata, lcid, pptinfo);
}

HRESULT CreateDispatchTypeInfo(const OLECHAR* name, REFIID iid, const INTERFACEDATA* pidata,
                               LCID lcid, ITypeInfo** pptinfo) {
    return MakeDispatchInfo(name, iid, pidata, lcid, pptinfo);
}

HRESULT CreateCoClassTypeInfo(const OLECHAR* name, REFCLSID clsid, ITypeInfo* defaultInterface,
                              ITypeInfo** pptinfo) {
    if (!pptinfo)
        return E_INVALIDARG;
    *pptinfo = nullptr;
    // Refused here because GetRefTypeInfo hands the default interface out without testing it.
    if (!defaultInterface)
        return E_INVALIDARG;
    auto* info = new (std::nothrow) CoClassTypeInfo(WString(NameOf(name)), clsid, defaultInterface);
    if (!info)
        return E_OUTOFMEMORY;
    *pptinfo = info;
    return S_OK;
}

// The first id is the member's, the rest are parameter positions. The checks on the arrays are
// left to the type info, so cNames of 0 with null arrays succeeds for those built here.
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
    if (!ptinfo)
        return E_INVALIDARG;
    return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}
