// The Windows ".reg" text format ("Windows Registry Editor Version 5.00"): export of a key
// tree and import of a file into the store. Import reads UTF-8 (with or without a byte-order
// mark) or UTF-16LE with a byte-order mark, as regedit writes it, and applies the whole file
// in one transaction: a malformed file changes nothing and its error names the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry.h"

// Splits "HKEY_LOCAL_MACHINE\a\b" / "HKLM\a\b" / "HKEY_CLASSES_ROOT\..." / "HKCR\..." into its
// root and the rest. FALSE for any other root.
BOOL RegParseKeyPath(WStringView path, HKEY* root, WString* subKey);

// Writes the key subKey of root with all its subkeys as UTF-8 .reg text (CRLF line ends):
// "[key]" lines with full root names, "@=" for the default value, "\"name\"=\"text\"" for a
// well-formed REG_SZ (UTF-16 text with exactly one terminator), "dword:%08x", "hex(1):" for a
// REG_SZ that is not well-formed text, "hex:" / "hex(N):" for other types.
// Keys come depth first in enumeration order, each section followed by a blank line; keys of
// HKEY_CLASSES_ROOT are named under it when root is HKEY_CLASSES_ROOT. A REG_SZ holding a
// control character other than tab is written as hex(1) too, so that no editor or line reader
// can change it; a REG_DWORD that is not 4 bytes long is hex(4). Hex data is continued with
// "\" past column 76, as regedit does. root must be HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT
// (ERROR_INVALID_PARAMETER otherwise); ERROR_FILE_NOT_FOUND for a missing key;
// ERROR_INVALID_DATA when a key or value name holds a line break, which the format cannot
// carry. Importing the text into an empty store and exporting again gives the same text.
LONG RegExportText(HKEY root, LPCWSTR subKey, std::string* text);

struct RegImportError {
    int line = 0;  // 1-based line of the fault, 0 when the fault is not tied to a line
    std::string message;
};
// Applies a .reg file (bytes as read from disk) in one transaction. "[-key]" deletes a tree,
// "\"name\"=-" deletes a value. ERROR_SUCCESS, ERROR_BAD_FORMAT with *error filled for a
// malformed file, or the store's error (line 0). error may be null.
//
// What is read: the first line "Windows Registry Editor Version 5.00" or "REGEDIT4"; blank
// lines and lines starting with ';'; "[KEY]" / "[-KEY]" with HKEY_LOCAL_MACHINE, HKLM,
// HKEY_CLASSES_ROOT or HKCR as root; value lines "\"name\"=" or "@=" followed by "\"text\""
// (escapes \\ and \" only), "dword:" and 1 to 8 hex digits, "hex:" or "hex(N):" and bytes
// separated by commas, a line ending in "\" continuing the list, or "-". Spaces and tabs
// around lines, around "=" and around hex bytes are ignored. In a REGEDIT4 file, string types
// written in hex (hex(1), hex(2), hex(7)) are 8-bit text, read as UTF-8 and stored as UTF-16.
// Anything else, ill-formed UTF-8, a NUL character, an invalid key name, a key or value
// name holding a CR (which no export could write back) or a key deeper than RegCreateKeyExW
// may create (512 levels below HKEY_LOCAL_MACHINE) is a fault.
LONG RegImportText(std::string_view bytes, RegImportError* error);
