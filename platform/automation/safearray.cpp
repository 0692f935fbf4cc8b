// One-dimensional SAFEARRAYs of numbers and texts, as VT_ARRAY carries them.
#include <cstdlib>
#include <new>

#include "platform/automation/interfaces.h"

namespace {

// The element type, kept in the array's feature bits as oleaut32 keeps FADF_BSTR.
constexpr USHORT FADF_BSTR = 0x0100;
// Set on every array made here, yet the element type is decided by FADF_BSTR alone: an array
// without that bit is treated as VT_I4.
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

bool IsBstrArray(const SAFEARRAY* psa) {
    return (psa->fFeatures & FADF_BSTR) != 0;
}

// The element at index, or nullptr outside the bounds.
void* Element(SAFEARRAY* psa, const LONG* index) {
    if (!psa || !index)
        return nullptr;
    // The subtraction is done in 64 bits because the distance between two LONGs may not fit in
    // one: index 2147483647 with lower bound -1 gives 2147483648. With lower bound 5 and 3
    // elements, index 7 gives offset 2 and is accepted, while 8 gives 3 and is refused.
    const LONGLONG offset = LONGLONG{*index} - psa->rgsabound[0].lLbound;
    if (offset < 0 || offset >= LONGLONG{psa->rgsabound[0].cElements})
        return nullptr;
    return static_cast<char*>(psa->pvData) + offset * psa->cbElements;
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    if (vt != VT_I4 && vt != VT_BSTR)
        return nullptr;
    auto* psa = new (std::nothrow) SAFEARRAY{};
    if (!psa)
        return nullptr;
    psa->cDims = 1;
    psa->fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : 0);
    psa->cbElements = vt == VT_BSTR ? sizeof(BSTR) : sizeof(LONG);
    psa->rgsabound[0] = {cElements, lLbound};
    // Zeroed memory makes each element a 0 or a null BSTR, so an array that is only partly filled
    // can still be destroyed. At least one element is requested, since calloc may return null for
    // a size of zero and that would look like a failed allocation.
    psa->pvData = std::calloc(cElements ? cElements : 1, psa->cbElements);
    if (!psa->pvData) {
        delete psa;
        return nullptr;
    }
    return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa)
        return S_OK;
    if (IsBstrArray(psa)) {
        BSTR* texts = static_cast<BSTR*>(psa->pvData);
        // The texts go before pvData, which holds the array's pointers to them.
        for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
            SysFreeString(texts[i]);
    }
    std::free(psa->pvData);
    delete psa;
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt)
        return E_INVALIDARG;
    *pvt = IsBstrArray(psa) ? VT_BSTR : VT_I4;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound)
        return E_INVALIDARG;
    if (nDim != 1)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

// The last index is lower bound plus count minus one: bound 5 with 3 elements gives 7. An empty
// array with bound 0 gives -1, so a loop from first to last index does not run.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim != 1)
        return DISP_E_BADINDEX;
    *plUbound = static_cast<LONG>(psa->rgsabound[0].lLbound +
                                  static_cast<LONGLONG>(psa->rgsabound[0].cElements) - 1);
    return S_OK;
}

// What pv means depends on the element type: for VT_I4 it points to a LONG, for VT_BSTR it is the
// BSTR itself, not a pointer to one. A null BSTR is therefore refused with E_INVALIDARG.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !pv)
        return E_INVALIDARG;
    void* slot = Element(psa, rgIndices);
    if (!slot)
        return DISP_E_BADINDEX;
    if (!IsBstrArray(psa)) {
        *static_cast<LONG*>(slot) = *static_cast<const LONG*>(pv);
        return S_OK;
    }
    // The copy is made before the old text is freed, so a failed allocation leaves the element as
    // it was and pv may be the very text stored there.
    BSTR copy = SysAllocStringView(BstrView(static_cast<BSTR>(pv)));
    if (!copy)
        return E_OUTOFMEMORY;
    BSTR* target = static_cast<BSTR*>(slot);
    SysFreeString(*target);
    *target = copy;
    return S_OK;
}

// Unlike in SafeArrayPutElement, pv for a VT_BSTR array is the address of a BSTR variable. Its
// previous content is overwritten without being freed.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !pv)
        return E_INVALIDARG;
    void* slot = Element(psa, rgIndices);
    if (!slot)
        return DISP_E_BADINDEX;
    if (!IsBstrArray(psa)) {
        *static_cast<LONG*>(pv) = *static_cast<const LONG*>(slot);
        return S_OK;
    }
    BSTR copy = SysAllocStringView(BstrView(*static_cast<BSTR*>(slot)));
    if (!copy)
        return E_OUTOFMEMORY;
    *static_cast<BSTR*>(pv) = copy;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!psa || !ppsaOut)
        return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    SAFEARRAY* copy =
        SafeArrayCreateVector(vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
    if (!copy)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        LONG index = static_cast<LONG>(psa->rgsabound[0].lLbound + static_cast<LONGLONG>(i));
        void* element = Element(psa, &index);
        // SafeArrayPutElement would refuse a null text as a null pv, and the new array's slot is
        // null already.
        if (vt == VT_BSTR && !*static_cast<BSTR*>(element))
            continue;  // stays null
        const HRESULT hr = SafeArrayPutElement(
            copy, &index,
            vt == VT_BSTR ? static_cast<void*>(*static_cast<BSTR*>(element)) : element);
        if (FAILED(hr)) {
            // Frees the texts duplicated so far along with the array; *ppsaOut is not written on
            // failure.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
