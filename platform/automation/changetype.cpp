// VariantChangeType: coercion between the numbers, VT_BOOL and VT_BSTR the way oleaut32 does
// it. Every number passes through one exact intermediate (a 128-bit integer, or a double for
// VT_R4 / VT_R8 and fractional text), so range checks are made once, against the target.
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/automation/interfaces.h"
#include "platform/automation/internal.h"

namespace {

using Int = __int128;

// A number on its way from one VARIANT to another.
struct Number {
    bool isReal = false;    // value lives in real, else in integer
    bool fromBool = false;  // a VARIANT_BOOL: true (-1) becomes all ones in unsigned targets
    bool single = false;    // came from VT_R4: printed with float precision
    Int integer = 0;
    double real = 0;
};

// Text converted to a number is never larger than this when kept exact; longer integers go
// through the double path (and overflow every integer target anyway).
constexpr Int kExactLimit = static_cast<Int>(1) << 100;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u00A0';
}

WStringView Trim(WStringView text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Decimal text in the invariant ("C") notation, whatever the process locale says.
double ParseDouble(const std::string& ascii) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(ascii.c_str(), nullptr, cLocale);
}

// Decimal text: optional sign, digits with an optional decimal point, optional exponent,
// blanks around. DISP_E_TYPEMISMATCH for anything else, DISP_E_OVERFLOW beyond a double.
HRESULT ParseNumber(WStringView text, Number* n) {
    text = Trim(text);
    std::string ascii;
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ascii.push_back(static_cast<char>(text[pos++]));
    }
    bool integral = true;
    size_t digits = 0;
    Int value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits) {
        ascii.push_back(static_cast<char>(text[pos]));
        if (value < kExactLimit)
            value = value * 10 + (text[pos] - u'0');
    }
    if (pos < text.size() && text[pos] == u'.') {
        integral = false;
        ascii.push_back('.');
        for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits)
            ascii.push_back(static_cast<char>(text[pos]));
    }
    if (digits == 0)
        return DISP_E_TYPEMISMATCH;
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        integral = false;
        ascii.push_back('e');
        ++pos;
        if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
            ascii.push_back(static_cast<char>(text[pos++]));
        size_t exponentDigits = 0;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++exponentDigits)
            ascii.push_back(static_cast<char>(text[pos]));
        if (exponentDigits == 0)
            return DISP_E_TYPEMISMATCH;
    }
    if (pos != text.size())
        return DISP_E_TYPEMISMATCH;
    if (integral && value < kExactLimit) {
        n->integer = negative ? -value : value;
        return S_OK;
    }
    n->isReal = true;
    n->real = ParseDouble(ascii);
    return std::isinf(n->real) ? DISP_E_OVERFLOW : S_OK;
}

bool EqualsAsciiNoCase(WStringView text, std::string_view word) {
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

HRESULT ToNumber(const VARIANT& v, Number* n) {
    switch (v.vt) {
        case VT_EMPTY:
            return S_OK;
        case VT_I1:
            n->integer = static_cast<signed char>(v.cVal);
            return S_OK;
        case VT_UI1:
            n->integer = v.bVal;
            return S_OK;
        case VT_I2:
            n->integer = v.iVal;
            return S_OK;
        case VT_UI2:
            n->integer = v.uiVal;
            return S_OK;
        case VT_I4:
            n->integer = v.lVal;
            return S_OK;
        case VT_UI4:
            n->integer = v.ulVal;
            return S_OK;
        case VT_INT:
            n->integer = v.intVal;
            return S_OK;
        case VT_UINT:
            n->integer = v.uintVal;
            return S_OK;
        case VT_I8:
            n->integer = v.llVal;
            return S_OK;
        case VT_UI8:
            n->integer = v.ullVal;
            return S_OK;
        case VT_BOOL:
            n->integer = v.boolVal;
            n->fromBool = true;
            return S_OK;
        case VT_R4:
            n->isReal = true;
            n->single = true;
            n->real = v.fltVal;
            return S_OK;
        case VT_R8:
            n->isReal = true;
            n->real = v.dblVal;
            return S_OK;
        case VT_BSTR:
            return ParseNumber(BstrView(v.bstrVal), n);
        default:  // VT_NULL, VT_ERROR and interfaces have no numeric value
            return DISP_E_TYPEMISMATCH;
    }
}

// A real rounded to an integer as oleaut32 does it: to nearest, halves to even.
HRESULT RoundToInteger(double real, Int* out) {
    const double rounded = std::nearbyint(real);
    if (!(std::fabs(rounded) < 0x1p100))  // also catches NaN
        return DISP_E_OVERFLOW;
    *out = static_cast<Int>(rounded);
    return S_OK;
}

template <class T, class Slot>
HRESULT StoreInRange(const Number& n, Slot* slot) {
    Int value = n.integer;
    if (n.isReal) {
        const HRESULT hr = RoundToInteger(n.real, &value);
        if (FAILED(hr))
            return hr;
    }
    constexpr Int lowest = std::numeric_limits<T>::min();
    constexpr Int highest = std::numeric_limits<T>::max();
    if (n.fromBool && value < 0 && lowest == 0)
        value = highest;
    if (value < lowest || value > highest)
        return DISP_E_OVERFLOW;
    *slot = static_cast<Slot>(static_cast<T>(value));
    return S_OK;
}

HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT* out) {
    HRESULT hr = S_OK;
    switch (vt) {
        case VT_I1:
            hr = StoreInRange<signed char>(n, &out->cVal);
            break;
        case VT_UI1:
            hr = StoreInRange<BYTE>(n, &out->bVal);
            break;
        case VT_I2:
            hr = StoreInRange<SHORT>(n, &out->iVal);
            break;
        case VT_UI2:
            hr = StoreInRange<USHORT>(n, &out->uiVal);
            break;
        case VT_I4:
            hr = StoreInRange<LONG>(n, &out->lVal);
            break;
        case VT_UI4:
            hr = StoreInRange<ULONG>(n, &out->ulVal);
            break;
        case VT_INT:
            hr = StoreInRange<INT>(n, &out->intVal);
            break;
        case VT_UINT:
            hr = StoreInRange<UINT>(n, &out->uintVal);
            break;
        case VT_I8:
            hr = StoreInRange<LONGLONG>(n, &out->llVal);
            break;
        case VT_UI8:
            hr = StoreInRange<ULONGLONG>(n, &out->ullVal);
            break;
        case VT_R8:
            out->dblVal = n.isReal ? n.real : static_cast<double>(n.integer);
            break;
        case VT_R4:
            if (n.isReal && std::isfinite(n.real) &&
                std::fabs(n.real) > std::numeric_limits<float>::max())
                hr = DISP_E_OVERFLOW;
            else
                out->fltVal = n.isReal ? static_cast<float>(n.real) : static_cast<float>(n.integer);
            break;
        case VT_BOOL:
            out->boolVal = (n.isReal ? n.real != 0 : n.integer != 0) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    if (SUCCEEDED(hr))
        out->vt = vt;
    return hr;
}

// Integers in plain decimal; reals with the significant digits their type holds (15 for a
// double, 7 for a float), exponent in upper case, as oleaut32 prints them.
std::string FormatNumber(const Number& n) {
    char buffer[64];
    std::to_chars_result r;
    if (n.isReal) {
        r = std::to_chars(buffer, buffer + sizeof buffer, n.real, std::chars_format::general,
                          n.single ? 7 : 15);
    } else if (n.integer < 0) {
        buffer[0] = '-';
        r = std::to_chars(buffer + 1, buffer + sizeof buffer, static_cast<ULONGLONG>(-n.integer));
    } else {
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<ULONGLONG>(n.integer));
    }
    std::string text(buffer, r.ptr);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return text;
}

HRESULT ToText(const VARIANT& v, VARIANT* out) {
    Number n;
    const HRESULT hr = ToNumber(v, &n);
    if (FAILED(hr))
        return hr;
    const std::string text = v.vt == VT_EMPTY ? std::string() : FormatNumber(n);
    out->bstrVal = SysAllocStringView(WString(text.begin(), text.end()));
    if (!out->bstrVal)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

HRESULT ToInterface(const VARIANT& v, VARTYPE vt, VARIANT* out) {
    if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    out->punkVal = nullptr;
    if (v.punkVal) {
        const HRESULT hr =
            v.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                      reinterpret_cast<void**>(&out->punkVal));
        if (FAILED(hr))
            return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
    }
    out->vt = vt;
    return S_OK;
}

// Converts the plain value v into a fresh *out (VT_EMPTY on entry); out owns what it gets.
HRESULT Coerce(const VARIANT& v, VARTYPE vt, VARIANT* out) {
    if (v.vt == vt)
        return VariantCopy(out, &v);
    switch (vt) {
        case VT_EMPTY:
            return S_OK;
        case VT_NULL:
            if (v.vt != VT_EMPTY)
                return DISP_E_TYPEMISMATCH;
            out->vt = VT_NULL;
            return S_OK;
        case VT_ERROR:
            return DISP_E_TYPEMISMATCH;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return ToInterface(v, vt, out);
        case VT_BSTR:
            return ToText(v, out);
        case VT_BOOL:
            if (v.vt == VT_BSTR) {
                const WStringView text = Trim(BstrView(v.bstrVal));
                if (EqualsAsciiNoCase(text, "true") || EqualsAsciiNoCase(text, "false")) {
                    out->vt = VT_BOOL;
                    out->boolVal = text.size() == 4 ? VARIANT_TRUE : VARIANT_FALSE;
                    return S_OK;
                }
            }
            break;
        default:
            break;
    }
    Number n;
    const HRESULT hr = ToNumber(v, &n);
    if (FAILED(hr))
        return hr;
    return StoreNumber(n, vt, out);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*wFlags*/, VARTYPE vt) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!qlpos::automation::IsValueType(vt))
        return DISP_E_BADVARTYPE;
    VARIANT value;
    HRESULT hr = qlpos::automation::ResolveValue(src, &value);
    if (FAILED(hr))
        return hr;
    // The result is built aside and dest cleared last, because dest may be src (or what src
    // refers to).
    VARIANT result;
    VariantInit(&result);
    result.llVal = 0;
    hr = Coerce(value, vt, &result);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}
