/*
 * Keeps one constant row for each barcode the printer can print, and finds a row by its PTR_BCS_
 * number. The row supplies the command's type and parameter bytes, the data rule with its length
 * limits, and the width rule, so checking and command building draw on the same entry. A new kind
 * or data rule also needs its own case where it is read: without one, PutSymbol sends no symbol
 * and Accepts refuses every byte.
 */
#include "service/printer/graphics/barcode_symbology.h"

#include <algorithm>

#include "platform/opos/opos.h"

namespace {

// The GS Z and GS 1 lengths travel in 16 bits; GS k counts its data in one byte.
constexpr DWORD kOneByte = 255;
// The largest count PutSymbol can put in the two length bytes of GS Z: 65535 goes out as FFh, FFh,
// while 65536 would wrap to 0.
constexpr DWORD kTwoBytes = 65535;
// For rows whose command sends no count but ends the data with a zero byte, so no length field
// sets a limit.
constexpr DWORD kUnlimited = 0xFFFFFFFF;

using K = BarcodeKind;
using R = BarcodeDataRule;
using W = BarcodeWidthRule;

// clang-format off
constexpr BarcodeSymbology kSymbologies[] = {
    // number                  name                            kind        type  parameters        rule            min max         width           mm: 3   4   5    6    7    8
    {PTR_BCS_UPCA,           "UPC-A",                        K::Linear,  0x41, {},               R::Digits,      11, 12,         W::UpcEan,      {}},
    {PTR_BCS_UPCE,           "UPC-E",                        K::Linear,  0x42, {},               R::Digits,      11, 12,         W::UpcE,        {}},
    {PTR_BCS_EAN8,           "EAN-8",                        K::Linear,  0x44, {},               R::Digits,      7,  8,          W::Ean8,        {}},
    {PTR_BCS_EAN13,          "EAN-13",                       K::Linear,  0x43, {},               R::Digits,      11, 13,         W::UpcEan,      {}},
    {PTR_BCS_ITF,            "ITF",                          K::Linear,  0x46, {},               R::EvenDigits,  1,  kOneByte,   W::Itf,         {}},
    {PTR_BCS_Codabar,        "Codabar",                      K::Linear,  0x47, {},               R::Codabar,     1,  kOneByte,   W::Codabar,     {}},
    {PTR_BCS_Code39,         "Code39",                       K::Linear,  0x45, {},               R::Code39,      1,  kOneByte,   W::Code39,      {}},
    {PTR_BCS_Code93,         "Code93",                       K::Linear,  0x48, {},               R::Ascii,       1,  kOneByte,   W::Code93,      {}},
    {PTR_BCS_Code128,        "Code128",                      K::Linear,  0x49, {},               R::Code128,     2,  kOneByte,   W::Code128,     {}},
    {PTR_BCS_GS1DATABAR,     "GS1DataBar",                   K::DataBar, 0,    {2, 0, 0},        R::Digits,      1,  13,         W::Millimetres, {36, 48, 60, 72, 84, 96}},
    {PTR_BCS_GS1DATABAR_E,   "GS1DataBarExpanded",           K::DataBar, 5,    {2, 0, 0},        R::NoNul,       1,  kUnlimited, W::Millimetres, {19, 25, 31, 37, 43, 49}},
    {PTR_BCS_GS1DATABAR_S,   "GS1DataBarStacked",            K::DataBar, 3,    {2, 0, 0},        R::Digits,      1,  13,         W::Millimetres, {56, 75, 94, 113, 132, 151}},
    {PTR_BCS_GS1DATABAR_E_S, "GS1DataBarExpandedStacked",    K::DataBar, 6,    {4, 0, 0},        R::NoNul,       1,  kUnlimited, W::Millimetres, {39, 51, 64, 76, 89, 101}},
    {PTR_BCS_PDF417,         "PDF417",                       K::Matrix,  0,    {3, 4, 2},        R::Any,         1,  kTwoBytes,  W::Millimetres, {46, 61, 76, 91, 106, 121}},
    {PTR_BCS_MAXICODE,       "MaxiCode",                     K::Matrix,  5,    {4, 0, 0},        R::Any,         1,  kTwoBytes,  W::Smallest,    {}},
    {PTR_BCS_DATAMATRIX,     "DataMatrix",                   K::Matrix,  1,    {0, 0, 6},        R::Any,         1,  kTwoBytes,  W::Smallest,    {}},
    {PTR_BCS_QRCODE,         "QRCode",                       K::Matrix,  2,    {0, 0x4D, 5},     R::Any,         1,  kTwoBytes,  W::Smallest,    {}},
    {PTR_BCS_UPDF417,        "MicroPDF417",                  K::Matrix,  3,    {2, 0, 2},        R::Any,         1,  kTwoBytes,  W::Millimetres, {22, 29, 36, 43, 49, 56}},
};
// clang-format on

}  // namespace

// The span takes its size from the array, so an added row is included without a count to update.
// The rows are static constants, so the span stays valid for the life of the program.
std::span<const BarcodeSymbology> BarcodeSymbologies() {
    return kSymbologies;
}

// The returned pointer is into the constant table: callers may keep it and must not free it. For
// PTR_BCS_ITF it gives the row with type 46h, even digits and 1 to 255 bytes, by which "1234" is
// accepted and "123" refused.
const BarcodeSymbology* FindBarcodeSymbology(LONG number) {
    const auto* end = std::end(kSymbologies);
    const auto* row =
        std::find_if(std::begin(kSymbologies), end,
                     [number](const BarcodeSymbology& s) { return s.number == number; });
    // A failed search yields the position past the last row, which must not be read; it becomes
    // null, and both CheckBarcodeParameters and CheckBarcodeData by number refuse on that.
    return row == end ? nullptr : row;
}
