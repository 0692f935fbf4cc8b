// The barcode symbologies the printer prints, as one table that drives the data checks, the
// module-width choice and the command bytes (and the tests): the OPOS symbology number, the
// printer command that prints it, the data it accepts and how its symbol width is reckoned.
// Every symbology the table lacks is refused. Pure data; any thread.
#pragma once

#include <array>
#include <span>

#include "platform/base/wintypes.h"

// The printer command family of a symbology.
enum class BarcodeKind {
    Linear,   // GS k k n, then n data bytes
    DataBar,  // GS 1 type s, the data, then 00h
    Matrix,   // GS Z type, ESC Z p1 p2 p3 nL nH, then the data (two-dimensional codes)
};

// What data a symbology accepts (beside its length limits).
enum class BarcodeDataRule {
    Digits,      // 30h to 39h only
    EvenDigits,  // digits, an even count
    Codabar,     // 0-9 - . / : $ + A B C D
    Code39,      // 0-9 A-Z - . / space $ % +
    Ascii,       // every byte 7Fh or below
    Code128,     // every byte 7Fh or below, or C1h to C4h
    NoNul,       // any byte but 00h, which would end the GS 1 data early
    Any,         // any byte (the length travels in the command)
};

// How the symbol width at a module width is reckoned (module_width.h).
enum class BarcodeWidthRule {
    UpcEan,       // 95 modules, 104 with the text below (UPC-A, EAN-13)
    UpcE,         // 51 modules
    Ean8,         // 67 modules
    Itf,          // narrow and wide bars per digit pair
    Codabar,      // narrow and wide bars per character, start and stop added when missing
    Code39,       // narrow and wide bars per character, start and stop
    Code93,       // 9 modules a symbol
    Code128,      // 11 modules a symbol
    Millimetres,  // a table of the requested width in whole millimetres
    Smallest,     // always module width 2
};

struct BarcodeSymbology {
    LONG number;       // PTR_BCS_ value
    const char* name;  // for test names and messages
    BarcodeKind kind;
    BYTE type;  // GS k function (41h-49h), GS 1 type, or GS Z type
    // GS 1: the size byte s in [0]; GS Z: the fixed parameters p1 p2 p3 of ESC Z.
    std::array<BYTE, 3> parameters;
    BarcodeDataRule rule;
    DWORD minLength;  // data bytes
    DWORD maxLength;
    BarcodeWidthRule width;
    // Millimetres: the module width is 3 from mm[0] millimetres on, 4 from mm[1], ... 8 from
    // mm[5]; below mm[0] it is 2.
    std::array<BYTE, 6> mm;
};

// The whole table, in symbology order.
std::span<const BarcodeSymbology> BarcodeSymbologies();
// The row of a PTR_BCS_ number; null for a symbology the printer does not print.
const BarcodeSymbology* FindBarcodeSymbology(LONG number);
