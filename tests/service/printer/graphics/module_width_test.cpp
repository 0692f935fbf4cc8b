// The module width chosen for a requested symbol width: the symbol widths against modules
// counted by zint (zint --dump / PNG at one pixel a module, quiet zones off), and the choice
// at the edges of each formula and millimetre table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/graphics/barcode_data.h"
#include "service/printer/graphics/module_width.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

const BarcodeSymbology& Row(LONG symbology) {
    return *FindBarcodeSymbology(symbology);
}

LONG Choose(LONG symbology, LONG w, const std::string& data, LONG textPosition = PTR_BC_TEXT_NONE,
            LONG resolution = 203) {
    return ChooseModuleWidth(Row(symbology), w, textPosition, BytesOf(data), resolution);
}

TEST(ModuleWidth, SymbolWidthsAtOneModuleMatchZint) {
    struct Case {
        LONG symbology;
        const char* data;
        LONGLONG modules;  // as zint draws the symbol
    } cases[] = {
        {PTR_BCS_UPCA, "03600029145", 95},
        {PTR_BCS_UPCE, "0123456", 51},
        {PTR_BCS_EAN8, "9638507", 67},
        {PTR_BCS_EAN13, "400638133393", 95},
        {PTR_BCS_ITF, "1234567890", 99},
        {PTR_BCS_Code93, "Code93", 118},
        // Code 128 with zint's own choice of code sets: B, C, switches and shifts.
        {PTR_BCS_Code128, "Shop 42", 112},
        {PTR_BCS_Code128, "12345678", 79},
        {PTR_BCS_Code128, "AB12345", 101},
        {PTR_BCS_Code128, "a\tb", 79},
        {PTR_BCS_Code128, "A\t\tab", 101},
        {PTR_BCS_Code128, "\tabc", 90},
        {PTR_BCS_Code128, "123456789", 101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SymbolWidth(Row(c.symbology), 1, PTR_BC_TEXT_NONE, BytesOf(c.data)), c.modules)
            << c.symbology << " " << c.data;
}

TEST(ModuleWidth, WideElements) {
    const LONG expected[] = {3, 5, 8, 10, 13, 16, 18, 21};
    for (LONG m = 1; m <= 8; ++m)
        EXPECT_EQ(WideElement(m), expected[m - 1]) << m;
}

TEST(ModuleWidth, NarrowAndWideBarFormulas) {
    // Code 39 "CODE 39": 62 m + 27 W(m); Codabar "A40156B" and "40156" (start and stop added):
    // 39 m + 16 W(m); ITF "123" counts as four digits: 18 m + 9 W(m).
    EXPECT_EQ(SymbolWidth(Row(PTR_BCS_Code39), 1, 0, BytesOf("CODE 39")), 62 + 81);
    EXPECT_EQ(SymbolWidth(Row(PTR_BCS_Code39), 4, 0, BytesOf("CODE 39")), 248 + 270);
    EXPECT_EQ(SymbolWidth(Row(PTR_BCS_Codabar), 3, 0, BytesOf("A40156B")), 117 + 128);
    EXPECT_EQ(SymbolWidth(Row(PTR_BCS_Codabar), 3, 0, BytesOf("40156")), 117 + 128);
    EXPECT_EQ(SymbolWidth(Row(PTR_BCS_ITF), 2, 0, BytesOf("123")), 36 + 45);
    // UPC-A and EAN-13 are wider with their text below.
    EXPECT_EQ(SymbolWidth(Row(PTR_BCS_EAN13), 2, PTR_BC_TEXT_BELOW, BytesOf("400638133393")), 208);
}

TEST(ModuleWidth, ChoiceAtTheEdges) {
    struct Case {
        const char* what;
        LONG symbology;
        LONG w;
        const char* data;
        LONG textPosition;
        LONG module;
    } cases[] = {
        {"a module width is kept", PTR_BCS_UPCA, 5, "03600029145", PTR_BC_TEXT_NONE, 5},
        {"module width 1 counts as 2", PTR_BCS_UPCA, 1, "03600029145", PTR_BC_TEXT_NONE, 2},
        {"8 is a module width", PTR_BCS_UPCA, 8, "03600029145", PTR_BC_TEXT_NONE, 8},
        {"9 is a total width too narrow for any", PTR_BCS_UPCA, 9, "03600029145", PTR_BC_TEXT_NONE,
         2},
        {"UPC-A 400 with text", PTR_BCS_UPCA, 400, "03600029145", PTR_BC_TEXT_BELOW, 3},
        {"UPC-A 400 without text", PTR_BCS_UPCA, 400, "03600029145", PTR_BC_TEXT_NONE, 4},
        {"UPC-A exactly 5 modules", PTR_BCS_UPCA, 475, "03600029145", PTR_BC_TEXT_NONE, 5},
        {"UPC-A one dot short of 5", PTR_BCS_UPCA, 474, "03600029145", PTR_BC_TEXT_NONE, 4},
        {"UPC-A wide paper stops at 8", PTR_BCS_UPCA, 2000, "03600029145", PTR_BC_TEXT_NONE, 8},
        {"UPC-E 51 m", PTR_BCS_UPCE, 306, "01234500006", PTR_BC_TEXT_NONE, 6},
        {"EAN-8 67 m", PTR_BCS_EAN8, 335, "9638507", PTR_BC_TEXT_NONE, 5},
        {"EAN-8 67 m, one short", PTR_BCS_EAN8, 334, "9638507", PTR_BC_TEXT_NONE, 4},
        {"ITF 552 fits 6", PTR_BCS_ITF, 552, "1234567890", PTR_BC_TEXT_NONE, 6},
        {"ITF 551 does not", PTR_BCS_ITF, 551, "1234567890", PTR_BC_TEXT_NONE, 5},
        {"Code 39 518 fits 4", PTR_BCS_Code39, 518, "CODE 39", PTR_BC_TEXT_NONE, 4},
        {"Code 39 517 does not", PTR_BCS_Code39, 517, "CODE 39", PTR_BC_TEXT_NONE, 3},
        {"Codabar 316 fits 4", PTR_BCS_Codabar, 316, "A40156B", PTR_BC_TEXT_NONE, 4},
        {"Code 93 118 m", PTR_BCS_Code93, 590, "Code93", PTR_BC_TEXT_NONE, 5},
        {"Code 93 118 m, one short", PTR_BCS_Code93, 589, "Code93", PTR_BC_TEXT_NONE, 4},
        {"Code 93 it cannot reckon", PTR_BCS_Code93, 576, "caf\xE9", PTR_BC_TEXT_NONE, 2},
        {"Code 128 112 m", PTR_BCS_Code128, 448, "Shop 42", PTR_BC_TEXT_NONE, 4},
        {"Code 128 112 m, one short", PTR_BCS_Code128, 447, "Shop 42", PTR_BC_TEXT_NONE, 3},
        {"QR code at any width", PTR_BCS_QRCODE, 576, "x", PTR_BC_TEXT_NONE, 2},
        {"MaxiCode at any width", PTR_BCS_MAXICODE, 576, "x", PTR_BC_TEXT_NONE, 2},
        {"Data Matrix at any width", PTR_BCS_DATAMATRIX, 576, "x", PTR_BC_TEXT_NONE, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choose(c.symbology, c.w, c.data, c.textPosition), c.module) << c.what;
}

// The requested width in whole millimetres at 203 dpi: w * 254 / 2030. Each table's first step
// and the widths on both sides of it, and its last.
TEST(ModuleWidth, MillimetreTables) {
    struct Case {
        LONG symbology;
        LONG mmFor3;  // the first width of module 3
        LONG mmFor8;
    } cases[] = {
        {PTR_BCS_GS1DATABAR, 36, 96},    {PTR_BCS_GS1DATABAR_E, 19, 49},
        {PTR_BCS_GS1DATABAR_S, 56, 151}, {PTR_BCS_GS1DATABAR_E_S, 39, 101},
        {PTR_BCS_PDF417, 46, 121},       {PTR_BCS_UPDF417, 22, 56},
    };
    // The fewest dots that make mm whole millimetres at 203 dpi.
    const auto dots = [](LONG mm) { return static_cast<LONG>((mm * 2030 + 253) / 254); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        EXPECT_EQ(Choose(c.symbology, dots(c.mmFor3) - 1, "1"), 2);
        EXPECT_EQ(Choose(c.symbology, dots(c.mmFor3), "1"), 3);
        EXPECT_EQ(Choose(c.symbology, dots(c.mmFor8) - 1, "1"), 7);
        EXPECT_EQ(Choose(c.symbology, dots(c.mmFor8), "1"), 8);
        EXPECT_EQ(Choose(c.symbology, 100000, "1"), 8);
    }
    // At 300 dpi the same millimetres take more dots: 425 dots are 35 mm there.
    EXPECT_EQ(Choose(PTR_BCS_GS1DATABAR, 425, "1", PTR_BC_TEXT_NONE, 300), 2);
    EXPECT_EQ(Choose(PTR_BCS_GS1DATABAR, 426, "1", PTR_BC_TEXT_NONE, 300), 3);
}

}  // namespace
}  // namespace qlpos::test
