// Every image format the printer takes, decoded and reduced to dots, checked dot for dot:
// BMP in each depth and layout, PNG with transparency, a grey JPEG, the first frame of an
// animated GIF; from a file and from memory alike.
#include <gtest/gtest.h>

#include "platform/opos/opos.h"
#include "service/printer/graphics/image_load.h"
#include "service/printer/graphics/raster.h"
#include "tests/service/printer/graphics/graphics_test_support.h"

namespace qlpos::test {
namespace {

// 11 dots wide (a partial last byte, rows padded in the file), 4 rows (RLE rows of both
// kinds).
const Picture kPicture{
    "#..#.##...#",
    ".##.#..#.#.",
    "#.#.#.#.#.#",
    "###.....###",
};

Picture DotsOfImage(const CImage& image) {
    Bytes block;
    EXPECT_TRUE(ImageToRaster(image, PTR_BM_LEFT, 30, block));
    return Cut(ReadRasterBlock(block).picture, static_cast<std::size_t>(image.GetWidth()));
}

Picture DotsOfData(const Bytes& bytes) {
    CImage image;
    const BitmapResult loaded = LoadImageData(bytes, &image);
    EXPECT_EQ(loaded.code, OPOS_SUCCESS);
    return loaded.Ok() ? DotsOfImage(image) : Picture{};
}

struct BmpCase {
    const char* name;
    BmpLayout layout;
    COLORREF ink;
    COLORREF paper;
};

class BmpFormats : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFormats, DecodeDotForDot) {
    const BmpCase& c = GetParam();
    const Bytes bmp = BuildBmp({kPicture, c.ink, c.paper}, c.layout);
    EXPECT_EQ(DotsOfData(bmp), kPicture);
}

// Ink and paper on either side of the threshold; colours that tell red from blue where the
// layout could swap them.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpFormats,
    ::testing::Values(
        BmpCase{"OneBit", BmpLayout::Indexed1, RGB(0, 0, 0), RGB(255, 255, 255)},
        BmpCase{"OneBitPaletteFirstInk", BmpLayout::Indexed1Swapped, RGB(0, 0, 0),
                RGB(255, 255, 255)},
        BmpCase{"FourBit", BmpLayout::Indexed4, RGB(220, 220, 220), RGB(230, 230, 230)},
        BmpCase{"EightBitPalette", BmpLayout::Indexed8, RGB(0, 0, 255), RGB(255, 255, 0)},
        BmpCase{"Rle4", BmpLayout::Rle4, RGB(0, 0, 0), RGB(255, 255, 255)},
        BmpCase{"Rle8", BmpLayout::Rle8, RGB(200, 0, 0), RGB(240, 240, 240)},
        BmpCase{"SixteenBit", BmpLayout::Rgb16, RGB(0, 0, 0), RGB(255, 255, 255)},
        BmpCase{"TwentyFourBit", BmpLayout::Rgb24, RGB(0, 0, 255), RGB(255, 255, 0)},
        BmpCase{"TopDown", BmpLayout::Rgb24TopDown, RGB(0, 0, 0), RGB(255, 255, 255)},
        BmpCase{"ThirtyTwoBitUnusedByteZero", BmpLayout::Rgb32, RGB(0, 0, 0), RGB(255, 255, 255)},
        BmpCase{"ThirtyTwoBitFields", BmpLayout::Bitfields32, RGB(0, 0, 255), RGB(255, 255, 0)},
        BmpCase{"Os2", BmpLayout::Os2Indexed1, RGB(0, 0, 0), RGB(255, 255, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFormats, APngWithTransparencyPrintsWhatShowsOnWhite) {
    // Black at alpha 255, 0, 128, 20; red; white; grey 220; grey 230. Then: transparent, black,
    // transparent, black, blue, green, transparent white, black at alpha 40 (grey 215).
    EXPECT_EQ(DotsOfData(ReadBytes(GraphicsData("alpha.png"))), (Picture{"#.#.#.#.", ".#.###.#"}));
}

TEST(ImageFormats, AGreyJpegPrintsItsDarkBlocks) {
    // 8 x 8 blocks of grey 0, 255 (top), 200, 240 (bottom).
    Picture expected;
    for (int y = 0; y < 16; ++y)
        expected.push_back(y < 8 ? "########........" : "########........");
    EXPECT_EQ(DotsOfData(ReadBytes(GraphicsData("grey.jpg"))), expected);
}

TEST(ImageFormats, AnAnimatedGifPrintsItsFirstFrame) {
    EXPECT_EQ(DotsOfData(ReadBytes(GraphicsData("animated.gif"))), Picture(4, "####...."));
}

TEST(ImageFormats, AFileGivesTheSameDotsAsItsBytesAndFailuresTellOpeningFromLater) {
    TempDir folder;
    const Bytes bmp = BuildBmp({kPicture}, BmpLayout::Rle8);
    WriteBytes(folder.Path() / "logo.bmp", bmp);
    CImage image;
    ASSERT_TRUE(LoadImageFile(Utf8ToWide((folder.Path() / "logo.bmp").string()), &image).Ok());
    EXPECT_EQ(DotsOfImage(image), kPicture);

    WriteBytes(folder.Path() / "text.png", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'});
    EXPECT_EQ(LoadImageFile(Utf8ToWide((folder.Path() / "text.png").string()), &image).code,
              OPOS_E_NOEXIST);
    EXPECT_EQ(LoadImageFile(Utf8ToWide((folder.Path() / "none.png").string()), &image).code,
              OPOS_E_NOEXIST);
    // The name up to a NUL is a file that exists: the whole name is not.
    const WString cut = Utf8ToWide((folder.Path() / "logo.bmp").string()) + u'\0' + u".png";
    EXPECT_EQ(LoadImageFile(cut, &image).code, OPOS_E_NOEXIST);

    Bytes huge = BuildBmp({{"#"}}, BmpLayout::Indexed1);
    huge[19] = 0x40, huge[23] = 0x40;  // 16384 x 16384 + a little
    EXPECT_EQ(LoadImageData(huge, &image).code, OPOS_E_FAILURE);
}

}  // namespace
}  // namespace qlpos::test
