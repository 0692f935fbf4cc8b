/*
 * Builds a MethodInfo from an object's COM type information. The name is first resolved to a
 * dispatch identifier, then the function descriptions are scanned for the one with that
 * identifier, and its parameter types are joined with the names GetNames supplies. What the type
 * information hands out is given back on the way.
 */
#include "controls/method_info.h"

#include <string>

#include "platform/automation/comptr.h"

namespace opos {
namespace {

// Gives type-information allocations back however the lookup ends.
class FuncDescHolder {
  public:
    // Keeps info without taking a reference, so the ITypeInfo must outlive the holder.
    FuncDescHolder(ITypeInfo* info, FUNCDESC* desc) : m_info(info), m_desc(desc) {}
    ~FuncDescHolder() { m_info->ReleaseFuncDesc(m_desc); }
    FuncDescHolder(const FuncDescHolder&) = delete;
    FuncDescHolder& operator=(const FuncDescHolder&) = delete;

  private:
    ITypeInfo* m_info;
    FUNCDESC* m_desc;
};

// Removes one level of indirection: a VT_PTR to VT_I4 and VT_BYREF | VT_I4 both give type VT_I4
// with byRef true. The name stays empty for DescribeMethod to fill.
ParamInfo DescribeParam(const TYPEDESC& type) {
    if (type.vt == VT_PTR && type.lptdesc)
        return ParamInfo{{}, type.lptdesc->vt, true};
    if (type.vt & VT_BYREF)
        return ParamInfo{{}, static_cast<VARTYPE>(type.vt & ~VT_BYREF), true};
    return ParamInfo{{}, type.vt, false};
}

}  // namespace

HRESULT DescribeMethod(IDispatch* object, std::u16string_view name, MethodInfo* info) {
    if (!object || !info)
        return E_POINTER;
    std::u16string wanted(name);
    LPOLESTR names[] = {wanted.data()};
    DISPID dispid = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid);
    if (FAILED(hr))
        return DISP_E_UNKNOWNNAME;

    ComPtr<ITypeInfo> typeInfo;
    hr = object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, typeInfo.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !typeInfo)
        return FAILED(hr) ? hr : E_NOTIMPL;
    TYPEATTR* attr = nullptr;
    if (FAILED(hr = typeInfo->GetTypeAttr(&attr)) || !attr)
        return FAILED(hr) ? hr : E_UNEXPECTED;
    // Copied out first, because attr must not be read after ReleaseTypeAttr.
    const UINT count = attr->cFuncs;
    typeInfo->ReleaseTypeAttr(attr);

    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(typeInfo->GetFuncDesc(i, &desc)) || !desc)
            continue;
        // Takes charge before the identifier is compared, so skipped descriptions are released as
        // well.
        FuncDescHolder holder(typeInfo.Get(), desc);
        if (desc->memid != dispid)
            continue;

        // Filled locally and moved out at the end, so *info stays untouched unless the lookup
        // succeeds.
        MethodInfo result;
        result.dispid = dispid;
        result.result = desc->elemdescFunc.tdesc.vt;
        const UINT paramCount = desc->cParams > 0 ? static_cast<UINT>(desc->cParams) : 0;
        for (UINT p = 0; p < paramCount; ++p)
            result.params.push_back(DescribeParam(desc->lprgelemdescParam[p].tdesc));

        // GetNames puts the method's own name first, so two parameters need three slots and
        // found[1] names params[0]. Slots left null are harmless to SysFreeString.
        std::vector<BSTR> found(paramCount + 1, nullptr);
        UINT named = 0;
        if (SUCCEEDED(typeInfo->GetNames(dispid, found.data(), paramCount + 1, &named))) {
            for (UINT n = 0; n < named && n <= paramCount; ++n) {
                std::u16string text(BstrView(found[n]));
                if (n == 0)
                    result.name = std::move(text);
                else
                    result.params[n - 1].name = std::move(text);
            }
        }
        for (BSTR s : found)
            SysFreeString(s);
        if (result.name.empty())
            result.name = wanted;
        // Outputs are reported by parameter name, so an unnamed one still gets a name.
        for (UINT p = 0; p < paramCount; ++p) {
            if (result.params[p].name.empty())
                result.params[p].name = Utf8ToWide("Param" + std::to_string(p + 1));
        }
        *info = std::move(result);
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace opos
