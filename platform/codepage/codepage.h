// Code-page conversion by Windows code page number, in the manner of Win32's
// WideCharToMultiByte and MultiByteToWideChar: the printer's code tables and the machine's
// ANSI code page, under their Windows numbers, names, flags and results.
//
// Contract, as Windows has it:
// - Known code pages: 437, 720, 737, 775, 850, 852, 855, 857, 858, 860, 862, 863, 865, 866,
//   874, 932, 936, 949, 950, 1250 to 1258, 28605 and 54936, plus CP_ACP / CP_THREAD_ACP (the
//   ANSI code page) and CP_OEMCP (the OEM code page). Any other number fails with
//   ERROR_INVALID_PARAMETER.
// - U+0000 to U+007F are the bytes 00 to 7F in every known code page, control characters
//   included, as on Windows.
// - A character the code page lacks, and a lone surrogate, becomes the code page's default
//   character "?" (or lpDefaultChar), and *lpUsedDefaultChar is set. No best-fit mapping:
//   WC_NO_BEST_FIT_CHARS is the behaviour whether or not it is passed.
// - A byte sequence the code page does not define becomes U+003F "?", or fails with
//   ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS.
// - A source length of -1 means "up to and including the terminating NUL", which is then
//   converted and counted too. A length of 0 or below -1, or a null source, is
//   ERROR_INVALID_PARAMETER.
// - A destination size of 0 asks only for the size needed. A destination too small gives 0
//   with ERROR_INSUFFICIENT_BUFFER; what was written to it then is unspecified.
// - Results are counts of bytes / UTF-16 units written (or needed); 0 is failure with the
//   reason in GetLastError.
//
// All functions may be called from any thread at any time.
#pragma once

#include "platform/base/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;

// WideCharToMultiByte flags.
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// MultiByteToWideChar flags.
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// Errors of this module not in the shared list.
constexpr LONG ERROR_INVALID_FLAGS = 1004;
constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

constexpr UINT MAX_DEFAULTCHAR = 2;
constexpr UINT MAX_LEADBYTES = 12;

struct CPINFO {
    UINT MaxCharSize;                   // longest byte sequence of one character
    BYTE DefaultChar[MAX_DEFAULTCHAR];  // the default character, "?"
    BYTE LeadByte[MAX_LEADBYTES];       // lead-byte ranges as pairs, ending with 0, 0
};

// Wide text to bytes. dwFlags: 0 or WC_NO_BEST_FIT_CHARS (the composite and separator
// flags of Windows are ERROR_INVALID_FLAGS). lpDefaultChar: null for "?", else its first
// byte is put in place of what the code page lacks.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

// Bytes to wide text. dwFlags: 0, MB_PRECOMPOSED and MB_ERR_INVALID_CHARS (the output is
// always precomposed: none of the known code pages has combining sequences that differ);
// MB_COMPOSITE and MB_USEGLYPHCHARS are ERROR_INVALID_FLAGS.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// TRUE for the known code pages listed above (not for CP_ACP and its kin).
BOOL IsValidCodePage(UINT CodePage);
// FALSE with ERROR_INVALID_PARAMETER for an unknown code page.
BOOL GetCPInfo(UINT CodePage, CPINFO* lpCPInfo);

// The machine's ANSI and OEM code pages: the values ACP and OEMCP of the registry store's
// HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage (decimal text, or a number), else 1252
// and 437; a value naming no known code page counts as absent. Read once per process, as
// Windows reads them once per boot.
UINT GetACP();
UINT GetOEMCP();
// Reads the code page values again on the next GetACP / GetOEMCP; for tests and tools that
// switch registry stores, as RegResetStore does for the store itself.
void RefreshCodePageSettings();
