/*
 * Finds where an escape sequence ends and splits it into parts counted back from that end, so
 * SplitEscape needs a nonzero length from EscapeSequenceLength: with 0 its indexes would wrap.
 */
#include "service/printer/translate/escape_sequence.h"

#include <algorithm>
#include <limits>

namespace {

bool IsCapital(BYTE b) {
    return b >= 'A' && b <= 'Z';
}

bool IsDigit(BYTE b) {
    return b >= '0' && b <= '9';
}

}  // namespace

std::size_t EscapeSequenceLength(const BYTE* data, std::size_t size) {
    const std::size_t limit = std::min(size, kMaxEscapeLength);
    for (std::size_t i = 2; i < limit; ++i) {
        if (IsCapital(data[i]))
            return i + 1;
    }
    return 0;
}

DWORD ParseEscapeNumber(const BYTE* sequence, std::size_t length) {
    std::size_t i = 0;
    while (i < length && !IsDigit(sequence[i]))
        ++i;
    DWORD value = 0;
    constexpr DWORD kMax = std::numeric_limits<DWORD>::max();
    for (; i < length && IsDigit(sequence[i]); ++i) {
        const DWORD digit = sequence[i] - '0';
        // Tested before multiplying, because DWORD arithmetic would wrap: for digit 6 the bound is
        // 429496728, so 4294967296 saturates while 4294967295 still fits.
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

EscapeParts SplitEscape(const BYTE* sequence, std::size_t length) {
    EscapeParts parts;
    parts.family = static_cast<char>(sequence[length - 1]);
    parts.selector = static_cast<char>(sequence[length - 2]);
    // In ESC|X, of length 3, this index would land on ESC itself, so 0 is given instead.
    parts.before = length >= 4 ? static_cast<char>(sequence[length - 3]) : 0;
    parts.negated = sequence[2] == '!';
    parts.number = ParseEscapeNumber(sequence, length);
    return parts;
}
