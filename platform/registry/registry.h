// The registry stand-in: hierarchical keys under HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT
// (an alias of HKEY_LOCAL_MACHINE\Software\Classes) with REG_SZ, REG_DWORD and other typed
// values, under the Win32 names, arguments and ERROR_* results.
//
// Contract, as Windows has it:
// - Key and value names are case-insensitive and case-preserving; "" names the default value.
//   Subkey paths use '\' as separator. A key name is at most 255 characters.
// - Value data is stored byte for byte as written: a REG_SZ keeps its exact byte count, odd
//   counts and missing terminators included, and reads back unchanged.
// - Queries follow the size-first protocol: with lpData null only the size is reported; a
//   buffer that is too small gives ERROR_MORE_DATA with the needed size in *lpcbData.
// - Results: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value), ERROR_ACCESS_DENIED
//   (read-only store, a handle opened without the right, deleting a key with subkeys or a
//   root), ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS,
//   ERROR_KEY_DELETED (the key of an open handle was deleted), ERROR_BADDB (the store file is
//   not a registry store or is damaged), ERROR_ACCESS_DENIED for every call too when the
//   store, its journal files or its folder may be written by someone other than its owner and
//   root (such a store is never read: it decides which code runs), ERROR_CANTOPEN (the store cannot
//   be opened: its folder is missing, or the file is missing and cannot be created). Rarer store
//   failures: ERROR_SHARING_VIOLATION (another process kept the store locked past the busy
//   time-out), ERROR_REGISTRY_IO_FAILED (a read or write of the file failed, the disk is full),
//   ERROR_OUTOFMEMORY.
// - Rights: a value is read with KEY_QUERY_VALUE and written or deleted with KEY_SET_VALUE,
//   subkeys are listed with KEY_ENUMERATE_SUB_KEYS and created with KEY_CREATE_SUB_KEY;
//   deleting a subkey needs any of KEY_SET_VALUE, KEY_CREATE_SUB_KEY or DELETE. The
//   predefined keys have every right. Opening or "creating" an existing key writes nothing,
//   so it also works in a read-only store.
// - A store is read-only when its file or folder is not writable for the process or has no
//   write permission bit at all (so even root leaves a store made read-only alone): reads
//   work, every write answers ERROR_ACCESS_DENIED.
// - An HKEY is an id into a process-wide table, never a pointer: a closed or unknown handle
//   gives ERROR_INVALID_HANDLE, never a crash.
//
// The store is one SQLite database shared by every process of the machine (WAL, one
// transaction per write, a busy time-out), found at $QLPOS_REGISTRY or, when that is unset,
// beside the installation (default_store.h: /var/lib/qlpos/registry.db for a system one); the
// folder is not created: a missing folder is ERROR_CANTOPEN, said in the trace.
// A new store file gets mode 0644, whatever the umask.
// A crash loses nothing committed. All functions may be called from any thread; handles may
// be used from any thread. After fork() the child opens its own connection on first use and
// keeps its inherited handles.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);
// Creates every missing key along the path. A key may lie at most 512 levels below
// HKEY_LOCAL_MACHINE, as in Windows (keys of HKEY_CLASSES_ROOT 510 below it): a path that
// would create a deeper one gives ERROR_INVALID_PARAMETER and creates nothing.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                     DWORD* lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData);
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise), with its values.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes a key with all its subkeys and values; with lpSubKey null or "", empties hKey.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// Subkeys and values enumerate in name order (case-insensitive). *lpcchName is the buffer
// size in characters on entry and the name length without terminator on return; a name that
// does not fit with its terminator gives ERROR_MORE_DATA. No classes are kept (lpClass comes
// back "") and no write times (*lpftLastWriteTime, a FILETIME, comes back zero).
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                   LPWSTR lpClass, DWORD* lpcchClass, void* lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName,
                   DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD* lpReserved,
                      DWORD* lpcSubKeys, DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen,
                      DWORD* lpcValues, DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, void* lpftLastWriteTime);

// Closes this process's connection to the store; the next call opens the store that
// $QLPOS_REGISTRY names at that time. Open handles become invalid. For tests and tools.
void RegResetStore();

// Why this process cannot use the registry store, as one sentence that names the store's file
// and says how to mend it (no store and no folder to create it in; a store, journal or folder
// that someone other than its owner and root may write, which is refused); "" when the store
// opens. For tools, to tell their user more than an error code.
std::string RegStoreProblem();
// The file of the store this process uses: $QLPOS_REGISTRY, else the installation's default.
std::string RegStorePath();

// RAII key handle in the manner of ATL's CRegKey.
class CRegKey {
  public:
    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    CRegKey(CRegKey&& other) noexcept;
    CRegKey& operator=(CRegKey&& other) noexcept;
    ~CRegKey() { Close(); }

    LONG Open(HKEY parent, LPCWSTR subKey, REGSAM sam = KEY_READ);
    LONG Create(HKEY parent, LPCWSTR subKey, REGSAM sam = KEY_ALL_ACCESS,
                DWORD* disposition = nullptr);
    LONG Close();
    HKEY Get() const { return m_hKey; }
    explicit operator bool() const { return m_hKey != nullptr; }

    // Reads the raw bytes and type of a value.
    LONG QueryValue(LPCWSTR name, DWORD* type, std::vector<BYTE>* data) const;
    // ERROR_INVALID_DATA, *value untouched, when the value is not a 4-byte REG_DWORD.
    LONG QueryDWORDValue(LPCWSTR name, DWORD* value) const;
    // Writes text plus its terminator as REG_SZ.
    LONG SetStringValue(LPCWSTR name, WStringView text);
    LONG SetDWORDValue(LPCWSTR name, DWORD value);
    LONG SetValue(LPCWSTR name, DWORD type, const void* data, DWORD byteCount);
    LONG DeleteValue(LPCWSTR name);
    LONG DeleteSubKey(LPCWSTR subKey);
    LONG RecurseDeleteKey(LPCWSTR subKey);
    // Names of the direct subkeys / values in enumeration order; an empty list on failure.
    std::vector<WString> SubKeyNames() const;
    std::vector<WString> ValueNames() const;

  private:
    HKEY m_hKey = nullptr;
};

// One REG_SZ value of a registration: the key below the root (created with the keys between),
// the value's name ("" for the key's default value) and its text.
struct RegString {
    WString key;
    LPCWSTR name;
    WStringView text;
};

// Writes strings in order, stopping at the first failure and returning its error, as ATL's
// registrar runs a server's script. Used to register servers and type libraries.
LONG RegSetStrings(HKEY root, std::initializer_list<RegString> strings);
