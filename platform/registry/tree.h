// The key tree in the store: finding, creating, listing and deleting keys and values by row
// id. Every function runs inside a CRegStore transaction and reports store failures by
// throwing CStoreError; the ones that change the tree first require a writable store.
// Names given here are valid (names.h); names handed back keep their stored case.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/registry/store.h"

namespace qlpos::registry {

// Row of HKEY_LOCAL_MACHINE. Row 0 is no key: lookups below it find nothing, which is how an
// absent HKEY_CLASSES_ROOT reads as empty.
constexpr std::int64_t kMachineKeyId = 1;

struct CSubKey {
    std::int64_t id;
    WString name;
};

struct CValue {
    WString name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

bool KeyExists(CRegStore& store, std::int64_t key);

// The direct subkey of parent with this name (any case), or nullopt.
std::optional<CSubKey> FindSubKey(CRegStore& store, std::int64_t parent, WStringView name);
// Follows names down from key; 0 when one is missing. *storedPath (optional) gets the names
// as stored, joined by '\'.
std::int64_t FindPath(CRegStore& store, std::int64_t key, const std::vector<WString>& names,
                      WString* storedPath = nullptr);
// Creates what is missing along names below key and returns the last key's row; *created
// tells whether that key is new. 0, creating nothing, when the last key would lie deeper than
// kMaxKeyDepth levels below HKEY_LOCAL_MACHINE.
std::int64_t CreatePath(CRegStore& store, std::int64_t key, const std::vector<WString>& names,
                        bool* created = nullptr);
// How many levels below HKEY_LOCAL_MACHINE key lies (0 for it and for row 0), counted up to
// kMaxKeyDepth + 1 at most.
std::size_t KeyDepth(CRegStore& store, std::int64_t key);
// HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE\Software\Classes), created when missing and create is
// set; 0 when missing otherwise.
std::int64_t ClassesRootKey(CRegStore& store, bool create);

// Direct subkeys / values of key in enumeration order: by folded name.
std::vector<CSubKey> SubKeys(CRegStore& store, std::int64_t key);
std::optional<CSubKey> SubKeyAt(CRegStore& store, std::int64_t key, DWORD index);
std::int64_t CountSubKeys(CRegStore& store, std::int64_t key);
std::vector<CValue> Values(CRegStore& store, std::int64_t key);
std::optional<CValue> ValueAt(CRegStore& store, std::int64_t key, DWORD index);

std::optional<CValue> FindValue(CRegStore& store, std::int64_t key, WStringView name);
// Replaces type and data of an existing value (its name keeps its stored case) or adds it.
void SetValue(CRegStore& store, std::int64_t key, WStringView name, DWORD type, const BYTE* data,
              std::size_t size);
// FALSE when there was no such value.
bool DeleteValue(CRegStore& store, std::int64_t key, WStringView name);
// Deletes key with its values and everything below it; with keepKey set the key itself stays,
// emptied.
void DeleteTree(CRegStore& store, std::int64_t key, bool keepKey);

}  // namespace qlpos::registry
