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
LONG RegExportText(HKEY root, LPCWSTR subKey, std::string* text);

struct RegImportError {
    int line = 0;  // 1-based line of the fault, 0 when the fault is not tied to a line
    std::string message;
};
// Applies a .reg file (bytes as read from disk) in one transaction. "[-key]" deletes a tree,
// "\"name\"=-" deletes a value. ERROR_SUCCESS, ERROR_BAD_FORMAT with *error filled for a
// malformed file, or the store's error.
LONG RegImportText(std::string_view bytes, RegImportError* error);
