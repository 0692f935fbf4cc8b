/*
 * Decides whether data bytes may go into a symbol, and counts the symbols that Code 93 and Code
 * 128 need for them. CheckBarcodeData tests the length limits first and then puts each byte to the
 * symbology's rule. Code128SymbolCount walks the data while tracking the current code set, and
 * small look-ahead helpers tell it whether a switch or a shift is due. The counters write no
 * encoding, only numbers.
 */
#include "service/printer/graphics/barcode_data.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsDigit(BYTE b) {
    return b >= '0' && b <= '9';
}
bool IsUpper(BYTE b) {
    return b >= 'A' && b <= 'Z';
}
bool OneOf(BYTE b, const char* set) {
    // strchr also finds the terminating zero of the set, so without the first test a zero byte
    // would be accepted.
    return b != 0 && std::strchr(set, b) != nullptr;
}

bool Accepts(BarcodeDataRule rule, BYTE b) {
    switch (rule) {
        case BarcodeDataRule::Digits:
        // Only the byte is judged here; the even count is a matter of the whole data and is tested
        // in CheckBarcodeData.
        case BarcodeDataRule::EvenDigits:
            return IsDigit(b);
        case BarcodeDataRule::Codabar:
            return IsDigit(b) || OneOf(b, "-./:$+ABCD");
        case BarcodeDataRule::Code39:
            return IsDigit(b) || IsUpper(b) || OneOf(b, "-./ $%+");
        case BarcodeDataRule::Ascii:
            return b <= 0x7F;
        case BarcodeDataRule::Code128:
            return b <= 0x7F || (b >= 0xC1 && b <= 0xC4);
        case BarcodeDataRule::NoNul:
            return b != 0x00;
        case BarcodeDataRule::Any:
            return true;
    }
    return false;
}

// Code 128 code sets.
enum class CodeSet { A, B, C };

bool IsControl(BYTE b) {
    return b < 0x20;
}
// Wider than letters: 60h to 7Fh are the bytes code set A lacks, as the control bytes are those
// set B lacks.
bool IsLower(BYTE b) {
    return b >= 0x60 && b <= 0x7F;
}
constexpr BYTE kFnc1 = 0xC1;

// A when a control byte comes before any lowercase byte in data[from..), else B.
CodeSet ChooseAOrB(std::span<const BYTE> data, std::size_t from) {
    for (std::size_t i = from; i < data.size(); ++i) {
        if (IsControl(data[i]))
            return CodeSet::A;
        if (IsLower(data[i]))
            return CodeSet::B;
    }
    return CodeSet::B;
}

// The first byte from data[from..) that is a control or lowercase byte; 0xFF at the end (a
// byte of neither kind, so "the end" reads as neither).
BYTE NextControlOrLower(std::span<const BYTE> data, std::size_t from) {
    for (std::size_t i = from; i < data.size(); ++i) {
        if (IsControl(data[i]) || IsLower(data[i]))
            return data[i];
    }
    return 0xFF;
}

std::size_t DigitRun(std::span<const BYTE> data, std::size_t from) {
    std::size_t i = from;
    while (i < data.size() && IsDigit(data[i]))
        ++i;
    return i - from;
}

bool TwoDigitsAt(std::span<const BYTE> data, std::size_t i) {
    return i + 1 < data.size() && IsDigit(data[i]) && IsDigit(data[i + 1]);
}

}  // namespace

bool CheckBarcodeData(const BarcodeSymbology& symbology, std::span<const BYTE> data) {
    if (data.size() < symbology.minLength || data.size() > symbology.maxLength)
        return false;
    if (symbology.rule == BarcodeDataRule::EvenDigits && data.size() % 2 != 0)
        return false;
    return std::all_of(data.begin(), data.end(),
                       [&](BYTE b) { return Accepts(symbology.rule, b); });
}

bool CheckBarcodeData(LONG symbology, std::span<const BYTE> data) {
    const BarcodeSymbology* row = FindBarcodeSymbology(symbology);
    return row != nullptr && CheckBarcodeData(*row, data);
}

DWORD Code93SymbolCount(std::span<const BYTE> data) {
    DWORD count = 4;
    for (const BYTE b : data) {
        if (b >= 0x80)
            return 0;
        // Bytes outside the basic Code 93 characters take a shift symbol and a letter. "Ab" gives
        // 4 + 1 + 2 = 7.
        count += IsDigit(b) || IsUpper(b) || OneOf(b, " $%+-./") ? 1 : 2;
    }
    return count;
}

// "AB1234" gives 8: start, A, B, the switch to set C, the pairs 12 and 34, check and stop.
DWORD Code128SymbolCount(std::span<const BYTE> data) {
    std::size_t i = 0;
    if (!data.empty() && data[0] >= 0xAA && data[0] <= 0xAC)
        i = 1;
    // FNC1 exists in set C too, so digits right after a leading FNC1 still let the symbol start in
    // C.
    const std::size_t digitsFrom = i < data.size() && data[i] == kFnc1 ? i + 1 : i;
    CodeSet set = TwoDigitsAt(data, digitsFrom) ? CodeSet::C : ChooseAOrB(data, i);

    DWORD count = 1;  // start
    while (i < data.size()) {
        const BYTE b = data[i];
        if (set == CodeSet::C) {
            if (b == kFnc1) {
                ++count;
                ++i;
            } else if (TwoDigitsAt(data, i)) {
                ++count;
                i += 2;
            } else {
                // The switch alone is counted and i stays put; the next pass counts the byte in
                // its new set.
                set = ChooseAOrB(data, i);
                ++count;
            }
            continue;
        }
        const std::size_t run = DigitRun(data, i);
        // From four digits on, the switch to C costs one symbol and saves at least two. An odd run
        // first spends one digit in the current set, so that only whole pairs remain: 12345
        // becomes 1, switch, 23, 45.
        if (run >= 4) {
            if (run % 2 != 0) {
                ++count;
                ++i;
            }
            set = CodeSet::C;
            ++count;
        } else if (set == CodeSet::A && IsLower(b)) {
            // When the next special byte is lowercase too, a lasting switch to B saves a second
            // shift. Otherwise a shift covers this byte and the set stays A. The branch for set B
            // below mirrors this.
            if (IsLower(NextControlOrLower(data, i + 1))) {
                set = CodeSet::B;
                ++count;
            } else {
                count += 2;  // shift and the byte
                ++i;
            }
        } else if (set == CodeSet::B && IsControl(b)) {
            if (IsControl(NextControlOrLower(data, i + 1))) {
                set = CodeSet::A;
                ++count;
            } else {
                count += 2;
                ++i;
            }
        } else {
            ++count;
            ++i;
        }
    }
    return count + 2;  // check and stop
}
