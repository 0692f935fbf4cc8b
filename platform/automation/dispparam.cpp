// DispGetParam: the helper an Invoke implementation uses to read its arguments by position.
#include "platform/automation/oleauto.h"

HRESULT DispGetParam(const DISPPARAMS* params, UINT position, VARTYPE vtTarg, VARIANT* result,
                     UINT* argErr) {
    if (!params || !result)
        return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    // Named arguments come first in rgvarg; a parameter passed by name carries its position
    // as its DISPID. The positional ones follow, last argument first.
    UINT index = params->cArgs;
    for (UINT i = 0; i < params->cNamedArgs; ++i) {
        if (params->rgdispidNamedArgs[i] == static_cast<DISPID>(position)) {
            index = i;
            break;
        }
    }
    if (index == params->cArgs) {
        const UINT positional = params->cArgs - params->cNamedArgs;
        if (position >= positional)
            return DISP_E_PARAMNOTFOUND;
        index = params->cArgs - 1 - position;
    }
    VariantInit(result);
    const HRESULT hr = VariantChangeType(result, &params->rgvarg[index], 0, vtTarg);
    if (FAILED(hr) && argErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW))
        *argErr = index;
    return hr;
}
