// The known code pages: Windows numbers, the ICU converters that implement them, and the
// thread-local converter instances the conversions run on.
#pragma once

#include <unicode/ucnv.h>

#include <array>
#include <cstddef>
#include <optional>

#include "platform/base/wintypes.h"

namespace codepage {

// Position of a known code page in the table, or nothing for an unknown number.
std::optional<std::size_t> FindCodePage(UINT codePage);

// The code page number at a table position.
UINT CodePageAt(std::size_t index);

// A converter for the code page at `index`, private to the calling thread and reset, or
// null when ICU cannot open it. Valid until the calling thread ends; each thread clones its
// own from one converter opened per process, since ICU converters keep conversion state.
UConverter* ThreadConverter(std::size_t index);

// Whether the ICU table of the code page swaps the control characters 1A, 1C and 7F (the
// IBM PC convention) where Windows maps them straight; only defined once ThreadConverter
// returned non-null for the index.
bool SwapsControls(std::size_t index);

// The longest byte sequence of one character of the code page.
int MaxCharSize(std::size_t index);

// The lead bytes of a double-byte code page as inclusive ranges in pairs, ending with 0, 0
// (all zero for a single-byte code page), as CPINFO reports them.
std::array<BYTE, 12> LeadByteRanges(std::size_t index);

}  // namespace codepage
