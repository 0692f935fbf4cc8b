// Small helpers shared by the registry tests: value bytes from text, and one-call reads and
// writes that keep the tests about behaviour rather than buffer handling.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace qlpos::test {

// The UTF-16LE bytes of text, with the terminator unless told otherwise.
inline std::vector<BYTE> Utf16Bytes(WStringView text, bool terminator = true) {
    std::vector<BYTE> bytes;
    for (const WCHAR c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminator)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline std::vector<BYTE> DwordBytes(DWORD value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

struct RawValue {
    LONG rc = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads a value of a key under root (size first, then the data).
inline RawValue ReadValue(HKEY root, LPCWSTR subKey, LPCWSTR name) {
    RawValue value;
    CRegKey key;
    value.rc = key.Open(root, subKey, KEY_READ);
    if (value.rc == ERROR_SUCCESS)
        value.rc = key.QueryValue(name, &value.type, &value.data);
    return value;
}

// Creates the key and writes the value; fails the test on any error.
inline void WriteValue(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD type,
                       const std::vector<BYTE>& data) {
    CRegKey key;
    ASSERT_EQ(key.Create(root, subKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

inline bool KeyExists(HKEY root, LPCWSTR subKey) {
    CRegKey key;
    return key.Open(root, subKey) == ERROR_SUCCESS;
}

}  // namespace qlpos::test
