// What a service object's type information says about one of its methods: its dispatch
// identifier, its parameters (name, type, by reference or not) and its result type. The
// generic call by name is built on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/interfaces.h"

namespace opos {

struct ParamInfo {
    std::u16string name;  // as the type information names it, e.g. "pData"
    VARTYPE type;         // VT_I4, VT_BSTR, VT_BOOL, VT_VARIANT, VT_DISPATCH...
    bool byRef;           // an in/out parameter (VT_PTR to type in the type information)
};

struct MethodInfo {
    std::u16string name;  // as the type information spells it
    DISPID dispid;
    std::vector<ParamInfo> params;  // first parameter first
    VARTYPE result;                 // VT_VOID (or VT_EMPTY) when the method returns nothing
};

// Looks the method up by name (case-insensitive, through the object's GetIDsOfNames) and
// describes it from the object's GetTypeInfo(0). S_OK; DISP_E_UNKNOWNNAME when the object
// has no such method; otherwise the failure of the type information (E_NOTIMPL when the
// object offers none, TYPE_E_ELEMENTNOTFOUND when it does not describe the member).
HRESULT DescribeMethod(IDispatch* object, std::u16string_view name, MethodInfo* info);

}  // namespace opos
