// Barcode symbols as the printer draws them: the symbologies its commands select (GS k, GS 1,
// GS Z with ESC Z), their names for the log, and the symbol drawn with libzint at the module
// width and bar height set by GS w and GS h.
//
// The printer's command parameters:
// - GS k m: m 41h UPC-A (11 or 12 digits), 42h UPC-E (the 11- or 12-digit UPC-A number it
//   compresses), 43h EAN-13, 44h EAN-8, 45h Code 39, 46h ITF, 47h Codabar (start and stop
//   characters added when the data has none), 48h Code 93, 49h Code 128 (a leading AAh-ACh
//   start byte, the function bytes C1h-C4h and the selections {A {B {C {S {1-{4 are control,
//   not data; {{ is a brace; in code set C a byte below 100 is two digits); m 0-6 are the
//   older NUL-ended forms of the first seven.
// - GS 1 type s: type 0 DataBar, 1 DataBar Truncated, 2 DataBar Stacked Omnidirectional, 3
//   DataBar Stacked, 4 DataBar Limited, 5 DataBar Expanded, 6 DataBar Expanded Stacked; s is
//   the number of segments a row of the expanded stacked symbol holds (pairs, 2 to 22). GS1
//   element strings are written with their AIs in parentheses or brackets.
// - GS Z type then ESC Z p1 p2 p3: type 0 PDF417 (p1 data columns, 0 automatic; p2 row height
//   in modules; p3 error correction level), 1 Data Matrix (p3 module size in dots), 2 QR Code
//   (p1 version, 0 automatic; p2 error correction 'L', 'M', 'Q' or 'H'; p3 module size in
//   dots), 3 MicroPDF417 (p1 data columns; p3 row height in modules), 5 MaxiCode (p1 mode).
//   PDF417 and MicroPDF417 take the module width of GS w.
#pragma once

#include <span>
#include <string>

#include "platform/base/wintypes.h"
#include "sim/render/bitmap.h"

namespace qlpos::sim::render {

enum class SymbolFamily { Linear, DataBar, TwoDimensional };

struct SymbolRequest {
    SymbolFamily family = SymbolFamily::Linear;
    BYTE kind = 0;                // GS k m, GS 1 type or GS Z type
    BYTE segments = 2;            // GS 1 s
    BYTE p1 = 0, p2 = 0, p3 = 0;  // ESC Z
    std::span<const BYTE> data;
    int moduleWidth = 3;  // GS w
    int height = 162;     // GS h
};

// The symbology's name ("EAN-13", "QR Code"...), or "" when the printer has none of that kind.
std::string SymbologyName(SymbolFamily family, BYTE kind);

// The symbol, with no quiet zone and no human-readable text; an empty bitmap when the printer
// cannot print the data in that symbology (it then prints nothing).
Bitmap DrawSymbol(const SymbolRequest& request);

// The text printed under a symbol (GS H): the data as given, less control bytes (for Code 128
// also its code-set selections and function codes, with code set C's pairs as digits).
std::string ReadableText(const SymbolRequest& request);

}  // namespace qlpos::sim::render
