/*
 * Gives a registry key handle a single owner and builds reading, writing and listing on it. Open
 * and Create store a handle that Close, the destructor or a later successful Open or Create
 * releases, while a move hands it over and leaves the source empty. The other methods pass the
 * held handle to the Reg functions and mostly return their result unchanged. RegSetStrings uses a
 * temporary key object for each string it writes.
 */
#include <utility>

#include "platform/registry/names.h"
#include "platform/registry/registry.h"

CRegKey::CRegKey(CRegKey&& other) noexcept : m_hKey(std::exchange(other.m_hKey, nullptr)) {}

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    // Without this test a self-move would close the handle and leave the object empty.
    if (this != &other) {
        Close();
        m_hKey = std::exchange(other.m_hKey, nullptr);
    }
    return *this;
}

LONG CRegKey::Open(HKEY parent, LPCWSTR subKey, REGSAM sam) {
    // The new key goes into a local first: a failed open leaves the object's present key in place,
    // and parent may be this object's own handle, which stays open during the call.
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(parent, subKey, 0, sam, &key);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_hKey = key;
    }
    return rc;
}

LONG CRegKey::Create(HKEY parent, LPCWSTR subKey, REGSAM sam, DWORD* disposition) {
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                                    nullptr, &key, disposition);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_hKey = key;
    }
    return rc;
}

LONG CRegKey::Close() {
    if (!m_hKey)
        return ERROR_SUCCESS;
    // The member is cleared before the call, so the handle is not closed a second time even if
    // this call reports an error.
    return RegCloseKey(std::exchange(m_hKey, nullptr));
}

LONG CRegKey::QueryValue(LPCWSTR name, DWORD* type, std::vector<BYTE>* data) const {
    DWORD size = 0;
    LONG rc = RegQueryValueExW(m_hKey, name, nullptr, type, nullptr, &size);
    // Another process may grow the value between asking its size and reading it.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        // size holds what the previous call reported, so each ERROR_MORE_DATA leads to a retry
        // with the size then needed.
        data->resize(size);
        rc = RegQueryValueExW(m_hKey, name, nullptr, type, data->data(), &size);
        if (rc == ERROR_SUCCESS) {
            // The value may also have shrunk since it was measured; this drops the unused tail.
            data->resize(size);
            break;
        }
    }
    return rc;
}

LONG CRegKey::QueryDWORDValue(LPCWSTR name, DWORD* value) const {
    DWORD type = REG_NONE;
    DWORD result = 0;
    DWORD size = sizeof(result);
    const LONG rc =
        RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&result), &size);
    // The buffer holds four bytes, so ERROR_MORE_DATA means a longer value; a shorter one shows in
    // size. Both become the same error as a wrong type.
    if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && (type != REG_DWORD || size != 4)))
        return ERROR_INVALID_DATA;
    if (rc == ERROR_SUCCESS)
        *value = result;
    return rc;
}

LONG CRegKey::SetStringValue(LPCWSTR name, WStringView text) {
    const WString terminated(text);  // c_str() supplies the terminator
    // The byte count includes the terminator: "Hi" is (2 + 1) * 2 = 6 bytes. The copy is needed
    // because a view need not be terminated.
    return RegSetValueExW(m_hKey, name, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(terminated.c_str()),
                          static_cast<DWORD>((terminated.size() + 1) * sizeof(WCHAR)));
}

LONG CRegKey::SetDWORDValue(LPCWSTR name, DWORD value) {
    return RegSetValueExW(m_hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value));
}

LONG CRegKey::SetValue(LPCWSTR name, DWORD type, const void* data, DWORD byteCount) {
    return RegSetValueExW(m_hKey, name, 0, type, static_cast<const BYTE*>(data), byteCount);
}

LONG CRegKey::DeleteValue(LPCWSTR name) {
    return RegDeleteValueW(m_hKey, name);
}

LONG CRegKey::DeleteSubKey(LPCWSTR subKey) {
    return RegDeleteKeyW(m_hKey, subKey);
}

LONG CRegKey::RecurseDeleteKey(LPCWSTR subKey) {
    return RegDeleteTreeW(m_hKey, subKey);
}

std::vector<WString> CRegKey::SubKeyNames() const {
    std::vector<WString> names;
    WCHAR buffer[qlpos::registry::kMaxKeyNameLength + 1];
    for (DWORD index = 0;; ++index) {
        // Set anew in each round, since the call replaces it with the name's length; otherwise a
        // longer name after a short one would not fit.
        DWORD length = static_cast<DWORD>(std::size(buffer));
        const LONG rc =
            RegEnumKeyExW(m_hKey, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return names;
        // A partial list is dropped, so a caller cannot tell a failure from a key without subkeys.
        if (rc != ERROR_SUCCESS)
            return {};
        names.emplace_back(buffer, length);
    }
}

std::vector<WString> CRegKey::ValueNames() const {
    std::vector<WString> names;
    // Value names may be far longer than key names, so this buffer is on the heap rather than the
    // stack.
    std::vector<WCHAR> buffer(qlpos::registry::kMaxValueNameLength + 1);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(buffer.size());
        const LONG rc = RegEnumValueW(m_hKey, index, buffer.data(), &length, nullptr, nullptr,
                                      nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return names;
        if (rc != ERROR_SUCCESS)
            return {};
        names.emplace_back(buffer.data(), length);
    }
}

// Nothing is rolled back: after a failure, the keys and values written by earlier strings remain.
LONG RegSetStrings(HKEY root, std::initializer_list<RegString> strings) {
    for (const RegString& string : strings) {
        // Declared inside the loop so that each key is closed before the next one is created.
        CRegKey key;
        LONG rc = key.Create(root, string.key.c_str());
        if (rc == ERROR_SUCCESS)
            rc = key.SetStringValue(string.name, string.text);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}
