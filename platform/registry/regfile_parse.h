// The store-free half of the .reg format: reading a file's bytes into the list of changes it
// asks for, and writing the text of one value. RegImportText and RegExportText are built on
// these; the fuzz target and the tests drive them directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/regfile.h"

enum class RegFileAction {
    DeleteKey,    // "[-KEY]": the key and everything below it; a missing key is no error
    CreateKey,    // "[KEY]": the key and any missing parent
    SetValue,     // "\"name\"=data" under the last CreateKey
    DeleteValue,  // "\"name\"=-" under the last CreateKey; a missing value is no error
};

struct RegFileEntry {
    RegFileAction action = RegFileAction::CreateKey;
    HKEY root = nullptr;     // HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT
    WString subKey;          // below root, names joined by '\'; each name valid for the store
    WString valueName;       // SetValue, DeleteValue; "" is the default value
    DWORD type = REG_NONE;   // SetValue
    std::vector<BYTE> data;  // SetValue: the bytes to store
    int line = 0;            // 1-based line the entry starts on
};

// Parses a whole .reg file (bytes as read from disk; see regfile.h for the encodings) into
// its entries in file order. FALSE with *error naming the line of the first fault, in which
// case *entries is unspecified.
BOOL RegParseFile(std::string_view bytes, std::vector<RegFileEntry>* entries,
                  RegImportError* error);

// The .reg text of one value, as RegExportText writes it: "@=" or "\"name\"=" and the data,
// hex data wrapped with "\" continuations like regedit's, CRLF line ends, no final line end.
// FALSE when the name cannot be written (it holds a line break or is not well-formed text).
BOOL RegFormatValue(WStringView name, DWORD type, const BYTE* data, size_t size, std::string* text);
