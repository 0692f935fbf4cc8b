// The base vocabulary of the platform stand-ins: the Windows integer and string types, the
// Win32 error codes and the HRESULT codes, under their Windows names and values, so that code
// above the platform reads as it would on Windows.
//
// Text is UTF-16: WCHAR is char16_t and wide literals are written u"...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = int;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPVOID = void*;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using LCID = std::uint32_t;

using WString = std::u16string;
using WStringView = std::u16string_view;

#ifndef TRUE
// BOOL is a plain int and any nonzero value counts as true, so test results against zero rather
// than comparing them with TRUE.
#define TRUE 1
#define FALSE 0
#endif

// The largest DWORD, used as a timeout that never expires. Check for it before doing arithmetic on
// a timeout, because adding to it wraps round.
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Win32 error codes (GetLastError, registry results).
constexpr LONG ERROR_SUCCESS = 0;
// These constants are LONG, the type registry functions return, while GetLastError gives a DWORD.
// All of them are positive, so comparing across the two types keeps their values.
constexpr LONG ERROR_INVALID_FUNCTION = 1;
// The registry also answers this for a missing key or value, not only for files.
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
// Differs from ERROR_OUTOFMEMORY: HRESULT_FROM_WIN32 turns 8 into 0x80070008, and only 14 becomes
// E_OUTOFMEMORY.
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_BAD_FORMAT = 11;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_GEN_FAILURE = 31;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
// The caller's buffer was too small for the data; it is usually a cue to retry with a larger one
// rather than a final failure.
constexpr LONG ERROR_MORE_DATA = 234;
// The normal end of an enumeration, so loops should treat it as completion.
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_OPERATION_ABORTED = 995;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr LONG ERROR_NOT_FOUND = 1168;
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr LONG ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr LONG ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr LONG ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr LONG ERROR_INVALID_INDEX = 1413;
constexpr LONG ERROR_INVALID_THREAD_ID = 1444;
constexpr LONG ERROR_TIMEOUT = 1460;
constexpr LONG ERROR_INVALID_USER_BUFFER = 1784;
constexpr LONG ERROR_NOT_ENOUGH_QUOTA = 1816;

// The calling thread's last Win32 error, as GetLastError / SetLastError keep it.
DWORD GetLastError();
// The value stays until the same thread sets another, so read it straight after the failing call,
// before other calls can replace it.
void SetLastError(DWORD error);

// HRESULT codes.
constexpr HRESULT S_OK = 0;
// A success code with a different meaning from S_OK: SUCCEEDED accepts it, but a comparison with
// S_OK does not.
constexpr HRESULT S_FALSE = 1;
// The codes are written as unsigned literals and cast because 0x80004001 doesn't fit a signed
// 32-bit integer; the set top bit makes the result negative, which is what FAILED tests.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// This code and the next two are Win32 errors 5, 14 and 87 in HRESULT form, so they equal what
// HRESULT_FROM_WIN32 gives for those errors.
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
// Besides being an error, it is the scode that automation callers put in a VT_ERROR argument to
// mark an optional parameter as omitted.
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
// The called member itself raised an error; Invoke reports the details in its EXCEPINFO.
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);
constexpr HRESULT TYPE_E_REGISTRYACCESS = static_cast<HRESULT>(0x8002801Cu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);

// Tests only the sign, so S_FALSE (1) succeeds as well as S_OK (0).
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// HRESULT_FROM_WIN32: a Win32 error code as an HRESULT of facility 7.
constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
    // Zero stays S_OK, and a negative value, already a failed HRESULT, passes through unchanged. A
    // positive code keeps its low 16 bits: 2 becomes 0x80070002, and 87 (0x57) becomes 0x80070057,
    // which is E_INVALIDARG.
    return error <= 0
               ? static_cast<HRESULT>(error)
               : static_cast<HRESULT>((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

// Locale identifiers used by automation calls.
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
// Both defaults have a neutral primary language (low ten bits zero) and differ in the sublanguage
// above it: 1 << 10 is 0x0400 for the user, 2 << 10 is 0x0800 for the system.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// UTF-8 <-> UTF-16 for file names, command lines and messages at the edges of the system.
// Ill-formed input becomes U+FFFD; nothing throws.
WString Utf8ToWide(std::string_view text);
std::string WideToUtf8(WStringView text);
// The same for text an application hands in: ill-formed UTF-8 gives nullopt, not U+FFFD.
std::optional<WString> Utf8ToWideChecked(std::string_view text);
