// VARIANT lifetime: initialisation, clearing and (deep) copies.
#include "platform/automation/interfaces.h"
#include "platform/automation/internal.h"

namespace qlpos::automation {

// The whole vt is compared, so a type with VT_BYREF or VT_ARRAY set is refused and callers strip
// the flag first. VT_VARIANT is not accepted here; IsValidVariantType admits it by reference only.
bool IsValueType(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_ERROR:
            return true;
        default:
            return false;
    }
}

bool IsValidVariantType(VARTYPE vt) {
    // Arrays are matched as a whole value, so any further flag fails: VT_ARRAY | VT_BYREF | VT_I4
    // (0x6003) equals neither accepted form.
    if (vt & VT_ARRAY)
        return vt == (VT_ARRAY | VT_I4) || vt == (VT_ARRAY | VT_BSTR);
    if (!(vt & VT_BYREF))
        return IsValueType(vt);
    const VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || (IsValueType(base) && base != VT_EMPTY && base != VT_NULL);
}

namespace {

// The value a typed reference points to, as a plain VARIANT.
void Dereference(const VARIANT* src, VARIANT* value) {
    // Removing the flag leaves the type to read: 0x4003 becomes 3, VT_I4. The caller has already
    // checked that the reference is not null and that the base is a value type, not VT_VARIANT.
    value->vt = src->vt & ~VT_BYREF;
    switch (value->vt) {
        case VT_I1:
            value->cVal = *src->pcVal;
            break;
        case VT_UI1:
            value->bVal = *src->pbVal;
            break;
        case VT_I2:
            value->iVal = *src->piVal;
            break;
        case VT_UI2:
            value->uiVal = *src->puiVal;
            break;
        case VT_I4:
            value->lVal = *src->plVal;
            break;
        case VT_UI4:
            value->ulVal = *src->pulVal;
            break;
        case VT_INT:
            value->intVal = *src->pintVal;
            break;
        case VT_UINT:
            value->uintVal = *src->puintVal;
            break;
        case VT_I8:
            value->llVal = *src->pllVal;
            break;
        case VT_UI8:
            value->ullVal = *src->pullVal;
            break;
        case VT_R4:
            value->fltVal = *src->pfltVal;
            break;
        case VT_R8:
            value->dblVal = *src->pdblVal;
            break;
        case VT_BOOL:
            value->boolVal = *src->pboolVal;
            break;
        case VT_ERROR:
            value->scode = *src->pscode;
            break;
        // For texts and interfaces only the pointer is copied, with no duplicate and no AddRef.
        // The result must not be passed to VariantClear, which would free what the referenced
        // variable still owns.
        case VT_BSTR:
            value->bstrVal = *src->pbstrVal;
            break;
        case VT_DISPATCH:
            value->pdispVal = *src->ppdispVal;
            break;
        case VT_UNKNOWN:
            value->punkVal = *src->ppunkVal;
            break;
        default:
            break;
    }
}

}  // namespace

HRESULT ResolveValue(const VARIANT* src, VARIANT* value) {
    if (!IsValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    // Arrays take this path too, as they are not valid by reference; value then shares src's
    // parray.
    if (!(src->vt & VT_BYREF)) {
        *value = *src;
        return S_OK;
    }
    if (!src->byref)
        return E_INVALIDARG;
    if (src->vt == (VT_VARIANT | VT_BYREF)) {
        const VARIANT* inner = src->pvarVal;
        // Refusing a second VT_VARIANT reference limits the recursion to one further call. The
        // inner VARIANT is then a plain value or a typed reference, and that call validates its vt
        // and checks its pointer.
        if (inner->vt == (VT_VARIANT | VT_BYREF))
            return E_INVALIDARG;
        return ResolveValue(inner, value);
    }
    *value = {};
    Dereference(src, value);
    return S_OK;
}

}  // namespace qlpos::automation

using qlpos::automation::IsValidVariantType;
using qlpos::automation::ResolveValue;

// The union is left as it is and nothing is freed, so this suits fresh memory or a VARIANT whose
// content has already been released. On one that still owns something, it would leak.
void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_INVALIDARG;
    // With an unknown vt there is no telling what the union holds, so v is left unchanged.
    if (!IsValidVariantType(v->vt))
        return DISP_E_BADVARTYPE;
    // Arrays are handled before the switch because their vt also carries the element type and
    // would match none of its cases. A null parray is accepted by SafeArrayDestroy.
    if (v->vt & VT_ARRAY) {
        SafeArrayDestroy(v->parray);
        VariantInit(v);
        return S_OK;
    }
    // References keep VT_BYREF in vt, so VT_BSTR | VT_BYREF (0x4008) falls to the default and the
    // text it points to is not freed.
    switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // IDispatch derives from IUnknown, so both share punkVal.
            if (v->punkVal)
                v->punkVal->Release();
            break;
        default:
            break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    // Copying a VARIANT onto itself ends here, before its vt is checked.
    if (dest == src)
        return S_OK;
    if (!IsValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    // Build the copy first: src may be a shallow view of what dest owns.
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // Copying by byte count keeps embedded NULs and an odd last byte, which a copy by
        // characters would lose.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                             SysStringByteLen(src->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((src->vt & VT_ARRAY) && src->parray) {
        const HRESULT copied = SafeArrayCopy(src->parray, &copy.parray);
        if (FAILED(copied))
            return copied;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
        // The new reference is taken before dest is cleared, because dest may hold the last one on
        // the same object.
        src->punkVal->AddRef();
    }
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        // dest had an unknown vt and was not cleared, so the duplicate or reference just taken is
        // given back.
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    VARIANT value;
    const HRESULT hr = ResolveValue(src, &value);
    if (FAILED(hr))
        return hr;
    // Passing src itself rather than the shallow value lets VariantCopy recognise dest and src as
    // the same VARIANT.
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    // value only borrows what src refers to. VariantCopy duplicates it before clearing dest, so
    // src may even point at the BSTR that dest owns.
    return VariantCopy(dest, &value);
}
