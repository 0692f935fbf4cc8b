// OLE Automation data types: BSTR (length-prefixed UTF-16), VARIANT with VT_BYREF,
// VARIANT_BOOL, DISPPARAMS (arguments in reverse order, as COM passes them) and EXCEPINFO,
// with the Sys* and Variant* functions and DispGetParam. Semantics follow oleaut32: a BSTR
// carries its byte count in the four bytes before the pointer and may hold embedded NULs;
// a null BSTR is the empty string; VariantClear frees what a VARIANT owns (never what a
// VT_BYREF points to).
#pragma once

#include "platform/base/wintypes.h"

struct IUnknown;
struct IDispatch;

using BSTR = OLECHAR*;
using VARIANT_BOOL = SHORT;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

using VARTYPE = WORD;
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// BSTR functions. SysAllocString* return nullptr when out of memory (or for a null source
// in SysAllocString). SysStringLen / SysStringByteLen of nullptr are 0.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be null: zero-filled
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Replaces *pbstr with a copy of text; FALSE (and *pbstr untouched) when out of memory.
BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* text);
BOOL SysReAllocStringLen(BSTR* pbstr, const OLECHAR* text, UINT length);
// Convenience at the C++ edge: a new BSTR from a string view (embedded NULs kept) and the
// text of a BSTR as a string (the whole length, embedded NULs kept).
BSTR SysAllocStringView(WStringView text);
inline WStringView BstrView(BSTR text) {
    return text ? WStringView(text, SysStringLen(text)) : WStringView();
}

// A one-dimensional SAFEARRAY (what VT_ARRAY carries): cElements elements of cbElements
// bytes each at pvData, indexed from lLbound. The array owns its elements (BSTRs are freed
// with it).
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        HRESULT* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        char* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what v owns (a BSTR, a reference on an interface, an array) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy (BSTR duplicated, interface AddRef'd); dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Like VariantCopy, but a VT_BYREF source is copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Coerces src (following VT_BYREF and one VT_VARIANT | VT_BYREF) to vt: between the integer
// types, VT_BOOL, VT_R4/VT_R8 and VT_BSTR (decimal text), as oleaut32 does. Results: S_OK,
// DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE. dest may equal src; it must hold a
// valid VARIANT, which is cleared only once the conversion has succeeded. wFlags is accepted
// and ignored, and the text is always in the invariant notation ('.' as decimal point).
// - Reals to integers round to nearest, halves to even (2.5 -> 2, 3.5 -> 4).
// - VT_EMPTY is 0 (or "" as text); VT_NULL, VT_ERROR and interfaces are no numbers.
// - VT_BOOL: VARIANT_TRUE is -1 (all ones in an unsigned target; "-1" as text); any non-zero
//   number and the text "True" (either case) become VARIANT_TRUE.
// - Text: blanks around, an optional sign, digits with an optional '.' and exponent.
// - VT_DISPATCH <-> VT_UNKNOWN through QueryInterface.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT wFlags, VARTYPE vt);

// Vectors of VT_I4 or VT_BSTR elements (all 0 or null at first); nullptr for another type or
// when out of memory.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the array and what its elements own.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// A deep copy (BSTRs duplicated) into *ppsaOut.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
// The element type (VT_I4 or VT_BSTR).
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// The first and last index of dimension nDim (1).
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Stores a copy of *pv (a LONG, or the text of a BSTR) at *rgIndices, or copies the element
// there out into *pv (a BSTR the caller frees). DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);

using DISPID = LONG;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order: rgvarg[cArgs - 1] is the first
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    HRESULT scode;
};

// Invoke flags.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Fetches the argument at position (0 = first as the caller wrote it) coerced to vtTarg into
// *result, an out parameter whose previous content is not freed (the caller clears the result).
// As in oleaut32, a named argument whose DISPID equals position is taken first; otherwise the
// positional arguments count (cArgs - cNamedArgs). DISP_E_PARAMNOTFOUND when the position is
// beyond them; DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW (and *argErr = the rgvarg index) when
// the argument cannot be coerced.
HRESULT DispGetParam(const DISPPARAMS* params, UINT position, VARTYPE vtTarg, VARIANT* result,
                     UINT* argErr);
