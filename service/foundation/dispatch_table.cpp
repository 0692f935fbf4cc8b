/*
 * Prepares one automation argument for a method called through CDispatchTable::Invoke.
 * PrepareDispArg finds the caller's slot and picks a path by the declared type. Invoke afterwards
 * clears each argument not marked VT_BYREF, so a path must either borrow with that flag or leave
 * arg owning its value.
 */
#include "service/foundation/dispatch_table.h"

namespace {

// A by-reference parameter accepts exactly its own type by reference, or a by-reference
// VARIANT holding a value of that type (script hosts pass variables that way).
HRESULT PrepareByRef(VARIANT& given, VARTYPE type, VARIANT* arg) {
    // VT_I4 | VT_BYREF gives VT_I4, the type a script variable must already hold, as nothing is
    // converted here.
    const VARTYPE base = type & ~VT_BYREF;
    if (given.vt == type && given.byref) {
        arg->vt = type;
        arg->byref = given.byref;
        return S_OK;
    }
    if (given.vt == (VT_VARIANT | VT_BYREF) && given.pvarVal && given.pvarVal->vt == base) {
        arg->vt = type;
        // Points into the caller's variable, so what the method writes lands there.
        arg->byref = base == VT_BSTR ? static_cast<void*>(&given.pvarVal->bstrVal)
                                     : static_cast<void*>(&given.pvarVal->lVal);
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT PrepareDispatch(const VARIANT& given, VARIANT* arg) {
    const VARIANT* value = &given;
    if (given.vt == (VT_VARIANT | VT_BYREF) && given.pvarVal)
        value = given.pvarVal;
    IDispatch* dispatch = nullptr;
    switch (value->vt) {
        // An empty or null argument becomes a null object pointer, not a mismatch.
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_DISPATCH:
            dispatch = value->pdispVal;
            break;
        case VT_DISPATCH | VT_BYREF:
            if (!value->ppdispVal)
                return DISP_E_TYPEMISMATCH;
            dispatch = *value->ppdispVal;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    arg->vt = VT_DISPATCH;
    arg->pdispVal = dispatch;
    // Balances the Release that VariantClear does in Invoke.
    if (dispatch)
        dispatch->AddRef();
    return S_OK;
}

}  // namespace

HRESULT PrepareDispArg(const DISPPARAMS* params, UINT position, VARTYPE type, VARIANT* arg,
                       UINT* argErr) {
    // rgvarg holds the last argument first: of 3 arguments, position 0 is index 2. position must
    // be below cArgs or the unsigned result wraps; Invoke compares the counts beforehand.
    const UINT index = params->cArgs - 1 - position;
    VARIANT& given = params->rgvarg[index];
    HRESULT hr;
    if (type & VT_BYREF) {
        hr = PrepareByRef(given, type, arg);
    } else if (type == VT_DISPATCH) {
        hr = PrepareDispatch(given, arg);
    } else if (type == VT_VARIANT) {
        hr = VariantCopyInd(arg, &given);
    } else {
        // Takes the position unreversed and reports argErr itself.
        return DispGetParam(params, position, type, arg, argErr);
    }
    if (FAILED(hr) && argErr)
        *argErr = index;
    return hr;
}
