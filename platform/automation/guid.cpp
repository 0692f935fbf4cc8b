// GUID text form: the braced registry form only, so that a key name read back from the store
// compares equal to the one written.
#include "platform/automation/guid.h"

#include "platform/base/hex.h"

namespace {

constexpr int kGuidChars = 38;

// Reads `digits` hexadecimal digits at text[*pos]; false on anything else.
bool ReadHex(LPCOLESTR text, int* pos, int digits, DWORD* value) {
    DWORD result = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigitValue(text[*pos]);
        if (d < 0)
            return false;
        result = (result << 4) | static_cast<DWORD>(d);
        ++*pos;
    }
    *value = result;
    return true;
}

bool Expect(LPCOLESTR text, int* pos, OLECHAR c) {
    if (text[*pos] != c)
        return false;
    ++*pos;
    return true;
}

// Every read stops at the first character that does not fit, so a short string fails at its
// terminator and nothing past it is touched.
bool ParseGuid(LPCOLESTR text, GUID* guid) {
    if (!text)
        return false;
    int pos = 0;
    DWORD d1 = 0, d2 = 0, d3 = 0, byte = 0;
    GUID result{};
    if (!Expect(text, &pos, u'{') || !ReadHex(text, &pos, 8, &d1) || !Expect(text, &pos, u'-') ||
        !ReadHex(text, &pos, 4, &d2) || !Expect(text, &pos, u'-') || !ReadHex(text, &pos, 4, &d3) ||
        !Expect(text, &pos, u'-'))
        return false;
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !Expect(text, &pos, u'-'))
            return false;
        if (!ReadHex(text, &pos, 2, &byte))
            return false;
        result.Data4[i] = static_cast<BYTE>(byte);
    }
    if (!Expect(text, &pos, u'}') || text[pos] != u'\0')
        return false;
    result.Data1 = d1;
    result.Data2 = static_cast<WORD>(d2);
    result.Data3 = static_cast<WORD>(d3);
    *guid = result;
    return true;
}

// CLSIDFromString and IIDFromString, which differ only in the error for a malformed text;
// *guid becomes GUID_NULL then.
HRESULT GuidFromString(LPCOLESTR text, GUID* guid, HRESULT malformed) {
    if (!guid)
        return E_INVALIDARG;
    if (!ParseGuid(text, guid)) {
        *guid = GUID_NULL;
        return malformed;
    }
    return S_OK;
}

void PutHex(OLECHAR* out, int* pos, DWORD value, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out[(*pos)++] = kDigits[(value >> (4 * i)) & 0xF];
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
    if (!buffer || cchMax < kGuidChars + 1)
        return 0;
    int pos = 0;
    buffer[pos++] = u'{';
    PutHex(buffer, &pos, guid.Data1, 8);
    buffer[pos++] = u'-';
    PutHex(buffer, &pos, guid.Data2, 4);
    buffer[pos++] = u'-';
    PutHex(buffer, &pos, guid.Data3, 4);
    buffer[pos++] = u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            buffer[pos++] = u'-';
        PutHex(buffer, &pos, guid.Data4[i], 2);
    }
    buffer[pos++] = u'}';
    buffer[pos++] = u'\0';
    return pos;
}

WString GuidToString(REFGUID guid) {
    OLECHAR buffer[kGuidChars + 1];
    StringFromGUID2(guid, buffer, kGuidChars + 1);
    return WString(buffer, kGuidChars);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    return GuidFromString(text, clsid, CO_E_CLASSSTRING);
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
    return GuidFromString(text, iid, E_INVALIDARG);
}
