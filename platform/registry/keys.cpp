// The Win32 registry functions over the store: argument checks, handle resolution and access
// rights here; the tree work in tree.cpp.
#include <cstring>

#include "platform/registry/names.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"
#include "platform/registry/tree.h"

using namespace qlpos::registry;

namespace {

constexpr REGSAM kDelete = 0x00010000;  // the standard DELETE right, part of KEY_ALL_ACCESS
constexpr REGSAM kWow64Flags = 0x0300;  // KEY_WOW64_64KEY / KEY_WOW64_32KEY: one view here
// Deleting keys is allowed through a handle that may change the tree in any way.
constexpr REGSAM kDeleteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kDelete;

// A null text reads like "": as a value name it means the default value, as a subkey path the key
// itself.
WStringView View(LPCWSTR text) {
    return text ? WStringView(text) : WStringView();
}

bool IsPredefined(HKEY hKey) {
    return hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT;
}

// The key an HKEY stands for within the current transaction.
struct CTarget {
    // Row of the key in the store; 0 when HKEY_CLASSES_ROOT is absent and was not to be created.
    std::int64_t key = 0;
    REGSAM access = 0;
};

// With createClasses set, an absent HKEY_CLASSES_ROOT is created for the write about to
// follow; otherwise it reads as an empty key.
LONG Resolve(CRegStore& store, HKEY hKey, bool createClasses, CTarget* target) {
    if (hKey == HKEY_LOCAL_MACHINE) {
        *target = {kMachineKeyId, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (hKey == HKEY_CLASSES_ROOT) {
        *target = {ClassesRootKey(store, createClasses), KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    const CKeyHandle* handle = store.Handles().Find(hKey);
    if (!handle)
        return ERROR_INVALID_HANDLE;
    // A table entry can outlive its key, which another handle or another process may have deleted,
    // so the row is looked up on each use and not only when the handle is opened.
    if (!KeyExists(store, handle->keyId))
        return ERROR_KEY_DELETED;
    *target = {handle->keyId, handle->access};
    return ERROR_SUCCESS;
}

// Runs body in a transaction of kind on the key hKey stands for, once the handle is found
// valid and holds right.
template <class Body>
LONG OnKey(HKEY hKey, TxKind kind, bool createClasses, REGSAM right, Body&& body) {
    // Handle lookup, rights check and body share one transaction, so the key found to exist is
    // still there when body works on it. A result other than ERROR_SUCCESS from Resolve or the
    // rights check ends the call before body runs.
    CRegStore& store = CRegStore::Instance();
    return store.Transact(kind, [&] {
        CTarget target;
        if (const LONG rc = Resolve(store, hKey, createClasses, &target); rc != ERROR_SUCCESS)
            return rc;
        // One common bit is enough, which lets kDeleteRights (0x10006) mean "any of these". A
        // KEY_WRITE handle (0x20006) shares 0x0006 with it and passes; a KEY_READ handle (0x20019)
        // shares nothing and is refused.
        if (!(target.access & right))
            return ERROR_ACCESS_DENIED;
        return body(store, target);
    });
}

// Callers run this after their transaction has succeeded, so a failed open or create leaves no
// entry in the table. The entry keeps the rights asked for without the view flags: 0x20119 is
// stored as 0x20019.
LONG OpenHandle(CRegStore& store, std::int64_t key, REGSAM access, PHKEY result) {
    *result = store.Locked([&] { return store.Handles().Add({key, access & ~kWow64Flags}); });
    return ERROR_SUCCESS;
}

// Copies a name and its terminator into a caller's buffer of *capacity characters.
LONG CopyName(const WString& name, LPWSTR buffer, DWORD* capacity) {
    // The terminator needs room too: a name of 5 characters fits a capacity of 6 but not of 5. On
    // failure neither the buffer nor *capacity changes, so the caller does not learn the needed
    // length here.
    if (name.size() >= *capacity)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *capacity = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The size-first protocol shared by RegQueryValueExW and RegEnumValueW.
LONG CopyData(const CValue& value, DWORD* type, BYTE* data, DWORD* size) {
    // The type is reported before the size is checked, so a caller whose buffer is too small still
    // learns it.
    if (type)
        *type = value.type;
    const DWORD needed = static_cast<DWORD>(value.data.size());
    // The callers have refused data without size, so *size may be read here. With 10 bytes stored
    // and *size at 4, nothing is copied, *size becomes 10 and the caller can try again with a
    // larger buffer. With data null, only the size is reported.
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // a length of 0.
        if (needed != 0)
            std::memcpy(data, value.data.data(), needed);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

void ClearClassAndTime(LPWSTR lpClass, DWORD* lpcchClass, void* lastWriteTime) {
    // The terminator is written only when the buffer holds at least one character; the length
    // reported is 0 in either case.
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = u'\0';
    if (lpcchClass)
        *lpcchClass = 0;
    if (lastWriteTime)
        std::memset(lastWriteTime, 0, 8);  // a FILETIME; the store keeps no write times
}

// Shared by RegDeleteKeyW and RegDeleteTreeW; lpSubKey "" means hKey's own key.
LONG DeleteKey(HKEY hKey, WStringView subKey, bool withSubKeys) {
    std::vector<WString> names;
    // A path that cannot be split names a key that cannot exist, so deleting it reports a missing
    // key, whereas opening or creating it reports a bad parameter.
    if (!SplitKeyPath(subKey, &names))
        return ERROR_FILE_NOT_FOUND;
    if (names.empty() && IsPredefined(hKey))
        return ERROR_ACCESS_DENIED;  // the roots stay
    return OnKey(hKey, TxKind::Write, false, kDeleteRights,
                 [&](CRegStore& store, const CTarget& target) {
                     // Asked before the lookup, so that a read-only store refuses the call even
                     // when the key is missing.
                     store.RequireWritable();
                     const std::int64_t key = FindPath(store, target.key, names);
                     if (key == 0)
                         return ERROR_FILE_NOT_FOUND;
                     // The count is taken in the same transaction as the deletion, so no subkey
                     // can appear between the two.
                     if (!withSubKeys && CountSubKeys(store, key) != 0)
                         return ERROR_ACCESS_DENIED;
                     // With false the key itself goes along with what lies below it;
                     // RegDeleteTreeW passes true to empty a key and keep it.
                     DeleteTree(store, key, false);
                     return ERROR_SUCCESS;
                 });
}

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                   PHKEY phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<WString> names;
    // A null or empty path gives no names, and the search then ends at hKey's own key: the caller
    // gets a second handle to it, with rights of its own.
    if (!SplitKeyPath(View(lpSubKey), &names))
        return ERROR_INVALID_PARAMETER;
    CRegStore& store = CRegStore::Instance();
    std::int64_t key = 0;
    const LONG rc = store.Transact(TxKind::Read, [&] {
        CTarget target;
        if (const LONG resolved = Resolve(store, hKey, false, &target); resolved != ERROR_SUCCESS)
            return resolved;
        key = FindPath(store, target.key, names);
        return key != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    return rc == ERROR_SUCCESS ? OpenHandle(store, key, samDesired, phkResult) : rc;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/,
                     DWORD /*dwOptions*/, REGSAM samDesired, const void* /*lpSecurityAttributes*/,
                     PHKEY phkResult, DWORD* lpdwDisposition) {
    // Unlike RegOpenKeyExW, a null path is refused here; "" is accepted and opens hKey's own key.
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<WString> names;
    if (!SplitKeyPath(lpSubKey, &names))
        return ERROR_INVALID_PARAMETER;
    CRegStore& store = CRegStore::Instance();
    std::int64_t key = 0;
    bool created = false;
    const LONG rc = store.Transact(TxKind::Write, [&] {
        CTarget target;
        // HKEY_CLASSES_ROOT is created here if absent, since the new key needs a parent row.
        if (const LONG resolved = Resolve(store, hKey, true, &target); resolved != ERROR_SUCCESS)
            return resolved;
        // Opening an existing key needs no right on the parent and works in a read-only store.
        key = FindPath(store, target.key, names);
        if (key != 0)
            return ERROR_SUCCESS;
        if (!(target.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // Reached only when the full path was not found. CreatePath makes the missing keys along
        // the way and sets created, from which the disposition is told below.
        key = CreatePath(store, target.key, names, &created);
        return key != 0 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;  // deeper than allowed
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    // The disposition is written only on success; after an error the caller's variable keeps its
    // old value.
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return OpenHandle(store, key, samDesired, phkResult);
}

LONG RegCloseKey(HKEY hKey) {
    // Predefined keys have no entry in the handle table, so closing one does nothing and they stay
    // usable.
    if (IsPredefined(hKey))
        return ERROR_SUCCESS;
    CRegStore& store = CRegStore::Instance();
    // Only the table changes, so the lock is enough and no transaction is needed. Closing the same
    // handle twice gives ERROR_INVALID_HANDLE the second time, because ids are not reused.
    return store.Locked([&] { return store.Handles().Remove(hKey); }) ? ERROR_SUCCESS
                                                                      : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    const WStringView name = View(lpValueName);
    return OnKey(
        hKey, TxKind::Read, false, KEY_QUERY_VALUE, [&](CRegStore& store, const CTarget& target) {
            // A name that is not valid can never have been stored, so it is reported as missing
            // and not as a bad parameter.
            const auto value =
                IsValidValueName(name) ? FindValue(store, target.key, name) : std::nullopt;
            return value ? CopyData(*value, lpType, lpData, lpcbData) : ERROR_FILE_NOT_FOUND;
        });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
    const WStringView name = View(lpValueName);
    // Null data with a count of 0 is allowed and stores an empty value; null with any other count
    // is refused before the store is touched.
    if ((!lpData && cbData != 0) || !IsValidValueName(name))
        return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, TxKind::Write, true, KEY_SET_VALUE,
                 [&](CRegStore& store, const CTarget& target) {
                     SetValue(store, target.key, name, dwType, lpData, cbData);
                     return ERROR_SUCCESS;
                 });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    const WStringView name = View(lpValueName);
    return OnKey(hKey, TxKind::Write, false, KEY_SET_VALUE,
                 [&](CRegStore& store, const CTarget& target) {
                     store.RequireWritable();
                     // The name is checked first, so DeleteValue sees valid names only; its false
                     // result means there was no such value.
                     return IsValidValueName(name) && DeleteValue(store, target.key, name)
                                ? ERROR_SUCCESS
                                : ERROR_FILE_NOT_FOUND;
                 });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    // Only a path with text goes to DeleteKey, which removes the named key itself. A null or empty
    // path empties hKey and keeps it, and so also works on the predefined keys.
    if (lpSubKey && *lpSubKey)
        return DeleteKey(hKey, lpSubKey, true);
    return OnKey(hKey, TxKind::Write, false, kDeleteRights,
                 [&](CRegStore& store, const CTarget& target) {
                     store.RequireWritable();
                     // Key 0 is an absent HKEY_CLASSES_ROOT: it is already empty, so the call
                     // succeeds.
                     if (target.key != 0)
                         DeleteTree(store, target.key, true);
                     return ERROR_SUCCESS;
                 });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                   LPWSTR lpClass, DWORD* lpcchClass, void* lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved)
        return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, TxKind::Read, false, KEY_ENUMERATE_SUB_KEYS,
                 [&](CRegStore& store, const CTarget& target) {
                     // No cursor is kept between calls: the index counts afresh in name order each
                     // time. With subkeys a, b and c, deleting a after reading index 0 makes index
                     // 1 return c and skips b, so a caller that deletes while listing should stay
                     // at index 0.
                     const auto subKey = SubKeyAt(store, target.key, dwIndex);
                     if (!subKey)
                         return ERROR_NO_MORE_ITEMS;
                     if (const LONG rc = CopyName(subKey->name, lpName, lpcchName);
                         rc != ERROR_SUCCESS)
                         return rc;
                     ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
                     return ERROR_SUCCESS;
                 });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName,
                   DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, TxKind::Read, false, KEY_QUERY_VALUE,
                 [&](CRegStore& store, const CTarget& target) {
                     const auto value = ValueAt(store, target.key, dwIndex);
                     if (!value)
                         return ERROR_NO_MORE_ITEMS;
                     // The name is copied before the data is checked, so ERROR_MORE_DATA for the
                     // data leaves *lpcchValueName already changed. For a value "Port" and a
                     // buffer of 16 it is now 4, and a retry must set it back to 16, since 4 has
                     // no room for the terminator.
                     if (const LONG rc = CopyName(value->name, lpValueName, lpcchValueName);
                         rc != ERROR_SUCCESS)
                         return rc;
                     return CopyData(*value, lpType, lpData, lpcbData);
                 });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD* lpReserved,
                      DWORD* lpcSubKeys, DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen,
                      DWORD* lpcValues, DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, void* lpftLastWriteTime) {
    if (lpReserved)
        return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, TxKind::Read, false, KEY_QUERY_VALUE,
                 [&](CRegStore& store, const CTarget& target) {
                     const auto subKeys = SubKeys(store, target.key);
                     const auto values = Values(store, target.key);
                     // Name lengths count characters without the terminator, data counts bytes.
                     // Subkeys "ab" and "abcd" give 4, so a buffer for RegEnumKeyExW needs 5
                     // characters. A key with nothing below it gives 0 throughout.
                     size_t maxSubKey = 0, maxValueName = 0, maxData = 0;
                     for (const CSubKey& subKey : subKeys)
                         maxSubKey = std::max(maxSubKey, subKey.name.size());
                     for (const CValue& value : values) {
                         maxValueName = std::max(maxValueName, value.name.size());
                         maxData = std::max(maxData, value.data.size());
                     }
                     // Each result is optional: a null pointer means the caller does not want it.
                     const auto set = [](DWORD* out, size_t value) {
                         if (out)
                             *out = static_cast<DWORD>(value);
                     };
                     set(lpcSubKeys, subKeys.size());
                     set(lpcbMaxSubKeyLen, maxSubKey);
                     set(lpcbMaxClassLen, 0);
                     set(lpcValues, values.size());
                     set(lpcbMaxValueNameLen, maxValueName);
                     set(lpcbMaxValueLen, maxData);
                     set(lpcbSecurityDescriptor, 0);
                     ClearClassAndTime(lpClass, lpcchClass, lpftLastWriteTime);
                     return ERROR_SUCCESS;
                 });
}

void RegResetStore() {
    CRegStore::Instance().Reset();
}

std::string RegStoreProblem() {
    return CRegStore::Instance().Problem();
}

std::string RegStorePath() {
    return CRegStore::Path();
}
