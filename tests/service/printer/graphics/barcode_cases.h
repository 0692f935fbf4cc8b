// One printable barcode per symbology, with what the printer must receive for it: a table the
// barcode unit tests and the end-to-end tests both run. Every row prints at a bar height of 80
// dots, left-aligned, in dot MapMode on 576-dot paper at 203 dpi; `width` is PrintBarCode's
// Width (a module width from 1 to 8, else the symbol's total width in dots) and `module` the
// module width that must come of it.
#pragma once

#include <string>

#include "platform/opos/opos.h"
#include "tests/support/hex.h"

namespace qlpos::test {

struct BarcodeCase {
    const char* name;
    LONG symbology;
    const char* data;  // ASCII
    LONG width;
    LONG textPosition;
    int module;
    const char* head;  // the symbol command before the data
    const char* tail;  // after it
};

inline constexpr LONG kCaseHeight = 80;
inline constexpr LONG kCasePaperWidth = 576;
inline constexpr LONG kCaseResolution = 203;

// clang-format off
inline constexpr BarcodeCase kBarcodeCases[] = {
    // UPC-A, EAN-13: 104 modules with the text below, 95 without.
    {"UpcA",                PTR_BCS_UPCA,           "03600029145",          400, PTR_BC_TEXT_BELOW, 3, "1D 6B 41 0B", ""},
    {"UpcE",                PTR_BCS_UPCE,           "01234500006",          2,   PTR_BC_TEXT_NONE,  2, "1D 6B 42 0B", ""},
    {"Ean8",                PTR_BCS_EAN8,           "9638507",              300, PTR_BC_TEXT_NONE,  4, "1D 6B 44 07", ""},
    {"Ean13",               PTR_BCS_EAN13,          "400638133393",         576, PTR_BC_TEXT_BELOW, 5, "1D 6B 43 0C", ""},
    // ITF, ten digits: 36 m + 21 W(m) is 552 at m = 6, 630 at 7.
    {"Itf",                 PTR_BCS_ITF,            "1234567890",           560, PTR_BC_TEXT_BELOW, 6, "1D 6B 46 0A", ""},
    // Codabar with its own start and stop: 39 m + 16 W(m) is 245 at 3, 316 at 4.
    {"Codabar",             PTR_BCS_Codabar,        "A40156B",              300, PTR_BC_TEXT_NONE,  3, "1D 6B 47 07", ""},
    // Code 39, seven characters: 62 m + 27 W(m) is 518 at 4, 661 at 5.
    {"Code39",              PTR_BCS_Code39,         "CODE 39",              520, PTR_BC_TEXT_BELOW, 4, "1D 6B 45 07", ""},
    // Code 93: 13 symbols, 118 m.
    {"Code93",              PTR_BCS_Code93,         "Code93",               576, PTR_BC_TEXT_NONE,  4, "1D 6B 48 06", ""},
    // Code 128 with the printer's code-set selection: 12 symbols, 134 m.
    {"Code128",             PTR_BCS_Code128,        "{BShop 42",            576, PTR_BC_TEXT_BELOW, 4, "1D 6B 49 09", ""},
    // Millimetre tables: 576 dots are 72 mm, 460 dots 57 mm, 400 dots 50 mm, 300 dots 37 mm.
    {"GS1DataBar",          PTR_BCS_GS1DATABAR,     "0001234567890",        576, PTR_BC_TEXT_NONE,  6, "1D 31 00 02", "00"},
    {"GS1DataBarExpanded",  PTR_BCS_GS1DATABAR_E,   "0190012345678908",     300, PTR_BC_TEXT_NONE,  6, "1D 31 05 02", "00"},
    {"GS1DataBarStacked",   PTR_BCS_GS1DATABAR_S,   "0001234567890",        460, PTR_BC_TEXT_NONE,  3, "1D 31 03 02", "00"},
    {"GS1DataBarExpStacked",PTR_BCS_GS1DATABAR_E_S, "0190012345678908",     400, PTR_BC_TEXT_NONE,  3, "1D 31 06 04", "00"},
    {"Pdf417",              PTR_BCS_PDF417,         "QLPOS PDF417",         576, PTR_BC_TEXT_NONE,  4, "1D 5A 00 1B 5A 03 04 02 0C 00", ""},
    {"MaxiCode",            PTR_BCS_MAXICODE,       "QLPOS",                400, PTR_BC_TEXT_NONE,  2, "1D 5A 05 1B 5A 04 00 00 05 00", ""},
    {"DataMatrix",          PTR_BCS_DATAMATRIX,     "QLPOS",                3,   PTR_BC_TEXT_NONE,  3, "1D 5A 01 1B 5A 00 00 06 05 00", ""},
    {"QrCode",              PTR_BCS_QRCODE,         "https://example.com/r/42", 200, PTR_BC_TEXT_NONE, 2, "1D 5A 02 1B 5A 00 4D 05 18 00", ""},
    {"MicroPdf417",         PTR_BCS_UPDF417,        "QLPOS",                300, PTR_BC_TEXT_NONE,  5, "1D 5A 03 1B 5A 02 00 02 05 00", ""},
};
// clang-format on

// The bytes of the row's barcode after its alignment: GS h, GS w, GS H and the symbol.
inline std::string BarcodeHex(const BarcodeCase& c) {
    std::string data;
    for (const char* p = c.data; *p != '\0'; ++p)
        data += (data.empty() ? "" : " ") + HexOf({static_cast<BYTE>(*p)});
    char head[64];
    std::snprintf(head, sizeof head, "1D 68 %02X 1D 77 %02X 1D 48 %02X ",
                  static_cast<unsigned>(kCaseHeight), static_cast<unsigned>(c.module),
                  c.textPosition == PTR_BC_TEXT_BELOW ? 1u : 0u);
    std::string hex = head + std::string(c.head) + " " + data;
    if (*c.tail != '\0')
        hex += " " + std::string(c.tail);
    return hex;
}

}  // namespace qlpos::test
