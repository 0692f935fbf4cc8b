// Internal to the automation stand-in: helpers its files share (which VARTYPEs a VARIANT may
// hold, reading what a VT_BYREF refers to, comparing member names).
#pragma once

#include "platform/automation/oleauto.h"
#include "platform/registry/registry.h"

namespace qlpos::automation {

// True for the value types this stand-in knows (without VT_BYREF): VT_EMPTY, VT_NULL, the
// numbers, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL and VT_UNKNOWN.
bool IsValueType(VARTYPE vt);
// True for a vt a VARIANT may carry: a value type, a value type or VT_VARIANT with VT_BYREF
// (VT_EMPTY and VT_NULL never by reference), or an array of VT_I4 or VT_BSTR (VT_ARRAY, not
// by reference).
bool IsValidVariantType(VARTYPE vt);

// Fills *value with a shallow, non-owning copy of what src holds: src itself when it is not
// VT_BYREF, else the pointed-to value (through one VT_VARIANT | VT_BYREF level). Returns
// S_OK, DISP_E_BADVARTYPE for an unknown vt, E_INVALIDARG for a null reference or a
// reference to a reference.
HRESULT ResolveValue(const VARIANT* src, VARIANT* value);

// Automation names (members, parameters, types) compare case-insensitively, with full Unicode
// case folding.
bool SameName(WStringView a, WStringView b);

// A text value of the key subKey of parent ("" or null: the default value), as COM reads
// it: a REG_SZ or REG_EXPAND_SZ taken by its byte count (an odd last byte dropped), trailing
// NULs trimmed. ERROR_SUCCESS; ERROR_FILE_NOT_FOUND when the key or value is missing or the
// value is not text; or the store's error.
LONG ReadTextValue(HKEY parent, LPCWSTR subKey, LPCWSTR valueName, WString* text);

}  // namespace qlpos::automation
