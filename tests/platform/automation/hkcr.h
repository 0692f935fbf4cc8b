// Reading and writing HKEY_CLASSES_ROOT text entries in tests, through the registry stand-in.
#pragma once

#include <optional>

#include "platform/registry/registry.h"

namespace qlpos::test {

// The text of HKCR\key's value (default when name is empty) without its terminator; nothing
// when the key or value is missing or not REG_SZ.
inline std::optional<WString> ReadClassesText(const WString& key, const WString& name = u"") {
    CRegKey k;
    if (k.Open(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (k.QueryValue(name.c_str(), &type, &data) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    WString text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

inline bool ClassesKeyExists(const WString& key) {
    CRegKey k;
    return k.Open(HKEY_CLASSES_ROOT, key.c_str()) == ERROR_SUCCESS;
}

// Creates HKCR\key and sets one of its text values.
inline LONG WriteClassesText(const WString& key, const WString& name, WStringView text) {
    CRegKey k;
    LONG error = k.Create(HKEY_CLASSES_ROOT, key.c_str());
    return error == ERROR_SUCCESS ? k.SetStringValue(name.c_str(), text) : error;
}

}  // namespace qlpos::test
