// OPOS escape sequences in converted print data: where one starts and ends, and the parts the
// translation looks at (number, negation mark, selector). Pure functions on bytes; any thread.
//
// A sequence is ESC '|' followed by bytes up to and including the first capital letter A-Z,
// at most kMaxEscapeLength bytes in all. ESC '|' that does not reach a capital letter within
// that length, or before the data ends, is a malformed sequence: the translation drops the
// two bytes ESC '|' and goes on with the byte after them as ordinary data, and validation
// refuses it as unsupported. So a stray ESC '|' never reaches the printer, and nothing the
// application meant to print is swallowed by a sequence the printer would not understand.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kGs = 0x1D;
constexpr BYTE kLf = 0x0A;
constexpr BYTE kCr = 0x0D;
constexpr BYTE kEscapeBar = '|';

// ESC and final letter included.
constexpr std::size_t kMaxEscapeLength = 10;

// TRUE when data[0..size) starts with ESC '|'.
inline bool StartsEscape(const BYTE* data, std::size_t size) {
    return size >= 2 && data[0] == kEsc && data[1] == kEscapeBar;
}

// The length of the sequence at data (which starts with ESC '|'), 3 to kMaxEscapeLength, or
// 0 when it is malformed (see above).
std::size_t EscapeSequenceLength(const BYTE* data, std::size_t size);

// The value of the first run of decimal digits in the sequence, scanning from its first byte;
// 0 without a digit. Saturates at the largest DWORD (a well-formed sequence holds at most
// seven digits, so this never happens in practice).
DWORD ParseEscapeNumber(const BYTE* sequence, std::size_t length);

// The parts of one well-formed sequence that select its meaning.
struct EscapeParts {
    char family = 0;       // the final capital letter
    char selector = 0;     // the byte just before the final letter ('|' for ESC|X)
    char before = 0;       // the byte before the selector (0 for ESC|X)
    bool negated = false;  // the third byte is '!'
    DWORD number = 0;      // ParseEscapeNumber
};
EscapeParts SplitEscape(const BYTE* sequence, std::size_t length);
