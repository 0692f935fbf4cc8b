// Barcode data against its symbology: each symbology's lengths at their edges and the bytes it
// refuses, and the faults the GS 1 and GS Z commands would otherwise have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/graphics/barcode_data.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

std::string Digits(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>('0' + i % 10);
    return s;
}

TEST(BarcodeData, LengthsAndCharactersPerSymbology) {
    struct Case {
        LONG symbology;
        std::string data;
        bool accepted;
    };
    const Case cases[] = {
        {PTR_BCS_UPCA, Digits(10), false},
        {PTR_BCS_UPCA, Digits(11), true},
        {PTR_BCS_UPCA, Digits(12), true},
        {PTR_BCS_UPCA, Digits(13), false},
        {PTR_BCS_UPCA, "0123456789A", false},
        {PTR_BCS_UPCE, Digits(11), true},
        {PTR_BCS_UPCE, Digits(12), true},
        {PTR_BCS_UPCE, Digits(6), false},
        {PTR_BCS_EAN8, Digits(6), false},
        {PTR_BCS_EAN8, Digits(7), true},
        {PTR_BCS_EAN8, Digits(8), true},
        {PTR_BCS_EAN8, Digits(9), false},
        {PTR_BCS_EAN13, Digits(10), false},
        {PTR_BCS_EAN13, Digits(11), true},
        {PTR_BCS_EAN13, Digits(13), true},
        {PTR_BCS_EAN13, Digits(14), false},
        {PTR_BCS_ITF, Digits(2), true},
        {PTR_BCS_ITF, Digits(3), false},
        {PTR_BCS_ITF, Digits(254), true},
        {PTR_BCS_ITF, Digits(256), false},
        {PTR_BCS_ITF, "12 4", false},
        {PTR_BCS_Codabar, "A0123-$:/.+D", true},
        {PTR_BCS_Codabar, "a0123b", false},
        {PTR_BCS_Codabar, "E12", false},
        {PTR_BCS_Codabar, std::string(255, '1'), true},
        {PTR_BCS_Codabar, std::string(256, '1'), false},
        {PTR_BCS_Code39, "CODE 39 $%+-./", true},
        {PTR_BCS_Code39, "Code 39", false},
        {PTR_BCS_Code39, "A*B", false},
        {PTR_BCS_Code93, std::string("any\x01\x7F"), true},
        {PTR_BCS_Code93, "caf\xE9", false},
        {PTR_BCS_Code93, std::string(255, 'a'), true},
        {PTR_BCS_Code93, std::string(256, 'a'), false},
        // Code 128 data goes as it is: at least two bytes, ASCII or the function bytes C1h-C4h
        // (not the AAh-ACh that stand for a start symbol).
        {PTR_BCS_Code128, "{B", true},
        {PTR_BCS_Code128, "A", false},
        {PTR_BCS_Code128, "{B\xC1\xC4x", true},
        {PTR_BCS_Code128, "{B\xC5", false},
        {PTR_BCS_Code128,
         "\xAB"
         "12",
         false},
        {PTR_BCS_Code128, std::string(255, 'x'), true},
        {PTR_BCS_Code128, std::string(256, 'x'), false},
        {PTR_BCS_GS1DATABAR, Digits(13), true},
        {PTR_BCS_GS1DATABAR, Digits(14), false},
        {PTR_BCS_GS1DATABAR_S, "12345X", false},
        {PTR_BCS_GS1DATABAR_E, "(01)90012345678908", true},
        {PTR_BCS_GS1DATABAR_E_S, std::string(1000, 'x'), true},
        {PTR_BCS_QRCODE, "\x01\xFF", true},
        {PTR_BCS_QRCODE, std::string(65535, 'q'), true},
        {PTR_BCS_MAXICODE, "", false},
        {105, Digits(12), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBarcodeData(c.symbology, BytesOf(c.data)), c.accepted)
            << c.symbology << " \"" << c.data.substr(0, 20) << "\" (" << c.data.size() << ")";
}

// GS 1 data ends at its 00h: a 00h inside would end the barcode early and hand the rest of the
// data to the printer as commands.
TEST(BarcodeData, DataBarDataWithANulByteIsRefused) {
    const std::vector<BYTE> data = {'0', '1', 0x00, 0x1B, '@'};
    EXPECT_FALSE(CheckBarcodeData(PTR_BCS_GS1DATABAR_E, data));
    EXPECT_FALSE(CheckBarcodeData(PTR_BCS_GS1DATABAR_E_S, data));
}

// GS Z counts its data in 16 bits: anything longer would run into the printer as commands.
TEST(BarcodeData, TwoDimensionalDataBeyond65535BytesIsRefused) {
    for (const LONG symbology :
         {PTR_BCS_PDF417, PTR_BCS_MAXICODE, PTR_BCS_DATAMATRIX, PTR_BCS_QRCODE, PTR_BCS_UPDF417}) {
        EXPECT_TRUE(CheckBarcodeData(symbology, std::vector<BYTE>(65535, 'q'))) << symbology;
        EXPECT_FALSE(CheckBarcodeData(symbology, std::vector<BYTE>(65536, 'q'))) << symbology;
    }
}

TEST(BarcodeData, Code93SymbolCount) {
    EXPECT_EQ(Code93SymbolCount(BytesOf("")), 4u);
    EXPECT_EQ(Code93SymbolCount(BytesOf("AZ09 $%+-./")), 15u);
    EXPECT_EQ(Code93SymbolCount(BytesOf("az*\x01")), 12u);
    EXPECT_EQ(Code93SymbolCount(BytesOf("A\x80")), 0u);
}

}  // namespace
}  // namespace qlpos::test
