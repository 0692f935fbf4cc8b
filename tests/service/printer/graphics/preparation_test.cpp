// The image preparation of PrintBitmap and SetBitmap: the width checked before scaling, the
// scaling by whole pixels with its 64-bit height, the paper, the alignment, and the order of
// their results.
#include <gtest/gtest.h>

#include "platform/opos/opos.h"
#include "service/printer/graphics/bitmap_preparation.h"
#include "service/printer/graphics/image_load.h"
#include "service/printer/graphics/raster.h"
#include "tests/service/printer/graphics/graphics_test_support.h"
#include "tests/support/hex.h"

namespace qlpos::test {
namespace {

// Runs PrepareBitmap on small drawn images and checks either the result code or the picture read
// back from the bytes it makes. The tests go through Prepare, which hands over a block that
// already holds a byte, then checks it on failure or strips it on success. ReadRasterBlock can
// then decode the output from its first command. Images are written as rows of '#' and '.', so
// scaling shows dot by dot. kPaper is the usual setting: 576 dots wide, line spacing 30.
constexpr BitmapSettings kPaper{576, 30};

struct Prepared {
    BitmapResult result;
    Bytes block;
};

// On success the seed byte is erased, because the output is added behind it; the tests can then
// index p.block from the first command byte.
Prepared Prepare(const CImage& image, LONG width, LONG alignment,
                 BitmapSettings settings = kPaper) {
    Prepared p;
    p.block = {0x77};  // what the caller had: kept on failure
    p.result = PrepareBitmap(image, width, alignment, settings, p.block);
    if (p.result.Ok())
        p.block.erase(p.block.begin());
    else
        EXPECT_EQ(p.block, Bytes{0x77});
    return p;
}

TEST(Preparation, WidthAsIsKeepsTheImageAndAnyOtherWidthScalesByWholePixels) {
    // 16 x 4: columns in pairs, so halving keeps one of each pair.
    const Picture picture{
        "##..####....##..",
        "##..####....##..",
        "....##..##..##..",
        "....##..##..##..",
    };
    const CImage image = ImageOf(picture);
    Prepared asis = Prepare(image, PTR_BM_ASIS, PTR_BM_LEFT);
    ASSERT_TRUE(asis.result.Ok());
    EXPECT_EQ(Cut(ReadRasterBlock(asis.block).picture, 16), picture);

    // The height follows the width: 4 * 8 / 16 = 2 rows, and each pair of equal columns becomes
    // one dot.
    Prepared half = Prepare(image, 8, PTR_BM_LEFT);
    ASSERT_TRUE(half.result.Ok());
    EXPECT_EQ(ReadRasterBlock(half.block).picture, (Picture{"#.##..#.", "..#.#.#."}));

    Prepared twice = Prepare(image, 32, PTR_BM_LEFT);
    ASSERT_TRUE(twice.result.Ok());
    const Picture big = ReadRasterBlock(twice.block).picture;
    ASSERT_EQ(big.size(), 8u);
    EXPECT_EQ(big[0], "####....########........####....");
    EXPECT_EQ(big[7], "........####....####....####....");
}

TEST(Preparation, An800DotBitmapAskedFor400PrintsAtHalfHeight) {
    Picture picture(60, std::string(800, '.'));
    for (std::size_t y = 0; y < 60; ++y)
        picture[y][y * 2] = '#', picture[y][y * 2 + 1] = '#';
    // Row y is black at columns 2y and 2y + 1, so halving leaves one dot at column y, whichever
    // column of the pair is taken.
    const Bytes bmp = BuildBmp({picture}, BmpLayout::Indexed1);
    CImage image;
    ASSERT_TRUE(LoadImageData(bmp, &image).Ok());
    Prepared p = Prepare(image, 400, PTR_BM_LEFT, {832, 30});
    ASSERT_TRUE(p.result.Ok());
    // 400 dots are 50 bytes a row (0x32), and 60 * 400 / 800 = 30 rows (0x1E).
    EXPECT_EQ(HexOf(Bytes(p.block.begin(), p.block.begin() + 5)), "1B 58 34 32 1E");
    const Picture dots = ReadRasterBlock(p.block).picture;
    ASSERT_EQ(dots.size(), 30u);
    // The dot's column tells which source row was kept: output row y shows 2y + 1, the second row
    // of each pair.
    for (std::size_t y = 0; y < 30; ++y)
        EXPECT_EQ(dots[y].find('#'), y * 2 + 1) << y;
}

TEST(Preparation, RefusalsComeInTheirOrder) {
    const CImage image = ImageOf(Picture(10, std::string(100, '#')));
    struct Case {
        const char* name;
        LONG width;
        LONG alignment;
        BitmapResult result;
    };
    // An empty result means success. Width 5 leaves 10 * 5 / 100 = 0 rows, and position 477 ends
    // at 477 + 100 = 577, one dot past the paper.
    const Case cases[] = {
        {"width below 1", 0, -4, {OPOS_E_ILLEGAL}},
        {"width -12", -12, PTR_BM_LEFT, {OPOS_E_ILLEGAL}},
        {"width past the paper before scaling", 577, PTR_BM_LEFT, {OPOS_E_ILLEGAL}},
        {"scaled height 0", 5, PTR_BM_LEFT, {OPOS_E_ILLEGAL}},
        {"alignment below right", 100, -4, {OPOS_E_ILLEGAL}},
        {"position past the paper", 100, 477, {OPOS_E_ILLEGAL}},
        {"position up to the paper", 100, 476, {}},
        {"width the paper's", 576, PTR_BM_RIGHT, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Prepare(image, c.width, c.alignment).result, c.result) << c.name;

    // One dot too wide as it is, yet accepted when scaled to 576, since the paper is compared with
    // the requested width and not the source width.
    const CImage wide = ImageOf(Picture(2, std::string(577, '#')));
    EXPECT_EQ(Prepare(wide, PTR_BM_ASIS, PTR_BM_LEFT).result.code, OPOS_E_ILLEGAL);
    EXPECT_EQ(Prepare(wide, 576, PTR_BM_LEFT).result.code, OPOS_SUCCESS);
}

TEST(Preparation, WidthsAreBoundByTheCommandOnWidePaper) {
    const CImage image = ImageOf({"#.#."});
    // The paper is wider than the command allows, so here kMaxRasterWidth is the limit that
    // decides.
    const BitmapSettings widePaper{4000, 30};
    EXPECT_EQ(Prepare(image, kMaxRasterWidth, PTR_BM_LEFT, widePaper).result.code, OPOS_SUCCESS);
    EXPECT_EQ(Prepare(image, kMaxRasterWidth + 1, PTR_BM_LEFT, widePaper).result.code,
              OPOS_E_ILLEGAL);
    const CImage wide = ImageOf({std::string(kMaxRasterWidth + 1, '#')});
    EXPECT_EQ(Prepare(wide, PTR_BM_ASIS, PTR_BM_LEFT, widePaper).result.code, OPOS_E_ILLEGAL);
}

TEST(Preparation, ScaledHeightsAreComputedIn64BitsAndTooLargeOnesFailTheScaling) {
    // 1 x 3,000,000 to 1000 dots wide: 3e9 rows, past 32 bits.
    CImage tall;
    ASSERT_TRUE(tall.Create(1, 3000000));
    // Cut to 32 bits, 3e9 would become -1,294,967,296 and look like a height below 1, giving
    // OPOS_E_ILLEGAL instead of the extended result.
    EXPECT_EQ(Prepare(tall, 1000, PTR_BM_LEFT, {2040, 30}).result,
              BitmapResult::Extended(OPOS_EPTR_TOOBIG));
}

TEST(Preparation, ABandedImageRestoresTheLineSpacing) {
    const CImage image = ImageOf(Picture(256, "#"));
    // 256 rows are one more than a band holds. The spacing differs from kPaper's 30, so a fixed
    // value would be noticed.
    Prepared p = Prepare(image, PTR_BM_ASIS, PTR_BM_CENTER, {576, 0x44});
    ASSERT_TRUE(p.result.Ok());
    EXPECT_EQ(ReadRasterBlock(p.block).spacingAfter, 0x44);
}

}  // namespace
}  // namespace qlpos::test
