// Key and value names: the limits the registry puts on them, and the case folding that makes
// lookups case-insensitive while the stored name keeps the case it was written with.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qlpos::registry {

constexpr size_t kMaxKeyNameLength = 255;
// How many levels below HKEY_LOCAL_MACHINE a key may lie, as in Windows. Keys of
// HKEY_CLASSES_ROOT (HKEY_LOCAL_MACHINE\SOFTWARE\Classes) start two levels down.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxValueNameLength = 16383;

// TRUE when the text is well-formed UTF-16 (every surrogate paired).
bool IsWellFormedUtf16(WStringView text);

// Splits a subkey path at '\' into its key names; "" gives none. FALSE when a name along the
// path is empty, longer than kMaxKeyNameLength or not well-formed UTF-16: such a key can
// neither be stored nor written to a .reg file.
bool SplitKeyPath(WStringView path, std::vector<WString>* names);

// A value name may hold '\' and may be "" (the default value).
bool IsValidValueName(WStringView name);

// The lookup form of a valid name, as UTF-8: each code point replaced by its simple case
// folding. Simple (one-to-one) folding matches Windows, which compares names character by
// character, so "Straße" and "STRASSE" stay two names while "Ä" and "ä" are one.
std::string FoldName(WStringView name);

}  // namespace qlpos::registry
