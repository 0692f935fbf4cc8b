// ImageToRaster: the luminance threshold, the bit order of a row, the bands of at most 255
// rows with the line spacing around them, the alignment of every band, and the exact size.
#include <gtest/gtest.h>

#include "platform/opos/opos.h"
#include "service/printer/graphics/raster.h"
#include "tests/service/printer/graphics/graphics_test_support.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

// Draws small images, turns them into printer command blocks and checks these byte by byte or,
// through ReadRasterBlock, as pictures read back. Blocks made with this helper must also be
// exactly as long as RasterBlockSize foretells, so a size error shows in tests about other things
// too. A row comes back padded to whole bytes, so pictures are cut to the image's width where that
// matters. Refusals are tested on ImageToRaster directly, since the helper demands success.
Bytes Raster(const CImage& image, LONG alignment, BYTE spacing = 30) {
    Bytes block;
    EXPECT_TRUE(ImageToRaster(image, alignment, spacing, block));
    EXPECT_EQ(block.size(), RasterBlockSize(image.GetWidth(), image.GetHeight(), alignment));
    return block;
}

// The expected results fit weights of 30, 59 and 11 hundredths for red, green and blue. RGB(255,
// 213, 200) gives 7650 + 12567 + 2200 = 22417, not below 22400, so it stays white; one less green
// gives 22358 and prints.
TEST(Raster, LuminanceBelow224PrintsBlack) {
    struct Case {
        COLORREF color;
        bool black;
    };
    const Case cases[] = {
        {RGB(220, 220, 220), true},  {RGB(230, 230, 230), false},
        {RGB(223, 223, 223), true},  {RGB(224, 224, 224), false},  // the threshold itself
        {RGB(255, 0, 0), true},      {RGB(0, 0, 255), true},
        {RGB(255, 255, 0), false},   {RGB(0, 255, 255), true},  // 226 and 178
        {RGB(255, 255, 255), false}, {RGB(0, 0, 0), true},
        {RGB(255, 213, 200), false}, {RGB(255, 212, 200), true},  // 22417 and 22358 / 100
    };
    CImage image;
    ASSERT_TRUE(image.Create(static_cast<int>(std::size(cases)), 1));
    std::string expected;
    for (std::size_t x = 0; x < std::size(cases); ++x) {
        image.SetPixel(static_cast<int>(x), 0, cases[x].color);
        expected += cases[x].black ? '#' : '.';
        // IsBlackDot is asked apart from the raster, so a failure only in the picture below points
        // at the packing.
        EXPECT_EQ(IsBlackDot(GetRValue(cases[x].color), GetGValue(cases[x].color),
                             GetBValue(cases[x].color)),
                  cases[x].black)
            << x;
    }
    const ReadBlock read = ReadRasterBlock(Raster(image, PTR_BM_LEFT));
    EXPECT_EQ(Cut(read.picture, expected.size()), Picture{expected});
}

// Rows are packed sixteen pixels at a time where the processor allows it, the rest a byte at a
// time: every pixel of rows of any width, in colours on both sides of the threshold, comes out
// as the threshold says, in its place.
TEST(Raster, EveryPixelOfAWideRowIsJudgedInItsPlace) {
    const COLORREF colors[] = {RGB(223, 223, 223), RGB(224, 224, 224), RGB(255, 212, 200),
                               RGB(255, 213, 200), RGB(0, 255, 255),   RGB(255, 255, 0),
                               RGB(0, 0, 0),       RGB(255, 255, 255), RGB(1, 2, 250),
                               RGB(250, 2, 1),     RGB(130, 250, 2)};
    constexpr int kColors = static_cast<int>(std::size(colors));
    // The widths lie just below, at and just above 16, 32 and 48, where a group of sixteen ends;
    // 100 leaves four pixels over after six groups.
    for (int width : {15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 576}) {
        SCOPED_TRACE(width);
        constexpr int kRows = 3;
        CImage image;
        ASSERT_TRUE(image.Create(width, kRows));
        Picture expected(kRows);
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < width; ++x) {
                // A step of 7 through 11 colours: each place meets each colour.
                const COLORREF color = colors[(x * 7 + y * 3) % kColors];
                image.SetPixel(x, y, color);
                expected[static_cast<std::size_t>(y)] +=
                    IsBlackDot(GetRValue(color), GetGValue(color), GetBValue(color)) ? '#' : '.';
            }
        }
        const ReadBlock read = ReadRasterBlock(Raster(image, PTR_BM_LEFT));
        EXPECT_EQ(Cut(read.picture, static_cast<std::size_t>(width)), expected);
    }
}

TEST(Raster, RowsAreWholeBytesWithTheLeftmostDotHighAndThePaddingWhite) {
    for (const char* row : {"#", "#......#", "#.......#", "########", ".######.#.#"}) {
        SCOPED_TRACE(row);
        const Picture picture{row, row};
        const Bytes block = Raster(ImageOf(picture), PTR_BM_LEFT);
        const std::size_t width = std::string(row).size();
        const std::size_t rowBytes = (width + 7) / 8;
        // Left alignment adds no command, so the block opens with 1B 58 34, and the row bytes and
        // row count follow at offsets 3 and 4.
        EXPECT_EQ(block[3], rowBytes);
        EXPECT_EQ(block[4], 2);
        const ReadBlock read = ReadRasterBlock(block);
        EXPECT_EQ(Cut(read.picture, width), picture);
        // A row of 9 dots comes back as 16, and the 7 beyond the picture must be white.
        EXPECT_EQ(read.picture[0].substr(width), std::string(rowBytes * 8 - width, '.'));
    }
    // Ten dots make two bytes: "#......#" is 1000 0001, or 81, and ".#" with six white dots is
    // 0100 0000, or 40.
    const Bytes block = Raster(ImageOf({"#......#.#"}), PTR_BM_LEFT);
    EXPECT_EQ(HexOf(block), "1B 58 34 02 01 81 40");
}

TEST(Raster, A200By100ImageCentredIsOneBandWithItsCommand) {
    Picture picture(100, std::string(200, '.'));
    picture[0][0] = '#';
    // 200 dots are 25 bytes (19 hex) and 100 rows are 64 hex. Three bytes of alignment and five of
    // command come before the 25 x 100 bytes of dots.
    const Bytes block = Raster(ImageOf(picture), PTR_BM_CENTER);
    ASSERT_EQ(block.size(), 8u + 2500u);
    EXPECT_EQ(HexOf(Bytes(block.begin(), block.begin() + 9)), "1B 61 31 1B 58 34 19 64 80");
}

TEST(Raster, TallImagesGoInBandsOf255RowsWithoutSpaceBetweenThem) {
    struct Case {
        int height;
        std::vector<int> bands;
    };
    // The row count has one byte, so a band holds 255 rows at most: 256 leave a band of one, and
    // 510 end with no empty third band.
    for (const Case& c : {Case{255, {255}}, Case{256, {255, 1}}, Case{300, {255, 45}},
                          Case{510, {255, 255}}, Case{600, {255, 255, 90}}}) {
        SCOPED_TRACE(c.height);
        Picture picture(static_cast<std::size_t>(c.height), "........");
        for (int y = 0; y < c.height; y += 7)
            picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(y % 8)] = '#';
        const Bytes block = Raster(ImageOf(picture), PTR_BM_RIGHT, 0x41);
        const ReadBlock read = ReadRasterBlock(block);
        EXPECT_EQ(read.bands, c.bands);
        EXPECT_EQ(read.picture, picture);
        EXPECT_EQ(read.alignment, Hex("1B 61 32"));
        // Only a block of several bands sets the spacing to 0 and ends with the caller's value; at
        // 255 rows neither command is there and the reader reports -1.
        EXPECT_EQ(read.spacingAfter, c.height > 255 ? 0x41 : -1);
    }
}

TEST(Raster, EveryBandCarriesTheAlignment) {
    struct Case {
        LONG alignment;
        const char* command;
    };
    // A positive value is a position in dots sent low byte first, so 300, or 012C hex, becomes 2C
    // 01.
    for (const Case& c :
         {Case{PTR_BM_LEFT, ""}, Case{0, ""}, Case{PTR_BM_CENTER, "1B 61 31"},
          Case{PTR_BM_RIGHT, "1B 61 32"}, Case{300, "1B 24 2C 01"}, Case{1, "1B 24 01 00"}}) {
        SCOPED_TRACE(c.alignment);
        // 300 rows make two bands, and ReadRasterBlock fails the test if their alignments differ.
        const Bytes block = Raster(ImageOf(Picture(300, "#")), c.alignment);
        const ReadBlock read = ReadRasterBlock(block);
        EXPECT_EQ(read.alignment, Hex(c.command));
        EXPECT_EQ(read.bands, (std::vector<int>{255, 45}));
    }
}

TEST(Raster, WidthsBeyondTheCommandAndUnknownAlignmentsAreRefused) {
    CImage wide;
    ASSERT_TRUE(wide.Create(kMaxRasterWidth, 1));
    // The byte already there shows that ImageToRaster appends: the command starts at index 1, so
    // the row bytes are at 1 + 3.
    Bytes block{0x55};
    EXPECT_TRUE(ImageToRaster(wide, PTR_BM_LEFT, 30, block));
    EXPECT_EQ(block[1 + 3], 255);
    ASSERT_TRUE(wide.Create(kMaxRasterWidth + 1, 1));
    // Set once for the four refusals that follow; the last check shows that none of them left part
    // of a command behind.
    block = {0x55};
    EXPECT_FALSE(ImageToRaster(wide, PTR_BM_LEFT, 30, block));
    const CImage small = ImageOf({"#"});
    EXPECT_FALSE(ImageToRaster(small, -4, 30, block));
    EXPECT_FALSE(ImageToRaster(small, 0x10000, 30, block));
    EXPECT_FALSE(ImageToRaster(CImage(), PTR_BM_LEFT, 30, block));
    EXPECT_EQ(block, Bytes{0x55});
}

}  // namespace
}  // namespace qlpos::test
