/*
 * Builds named image files in memory, one set damaged and one whole. Bitmaps are generated from a
 * striped or blank picture, while the PNG, JPEG and GIF bytes come from the test data folder. Most
 * of the damage is done by cutting a whole image at an offset worked out from its size or its own
 * markers, so the headers before that point stay as they were; two PNGs are read already damaged.
 * Whole cases carry the expected width and height, damaged ones leave them 0.
 */
#include "tests/support/damaged_images.h"

#include <fstream>
#include <iterator>

#include "tests/support/bmp_builder.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

using Bytes = std::vector<BYTE>;

// A file that cannot be opened gives an empty vector, not an error.
Bytes DataBytes(const char* name) {
    std::ifstream in(SourceDir() / "tests/service/printer/graphics/data" / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Works on its own copy, so the caller's image stays whole. The size must not exceed the image's,
// as resize would then append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The offset of the n-th (0 = first) start of scan (FF DA) of a JPEG.
std::size_t ScanStart(const Bytes& jpeg, int n) {
    // Searching the raw bytes works across scans because JPEG scan data follows an FF data byte
    // with 00, so FF DA does not turn up inside it. n counts down only on a match, as && stops
    // earlier otherwise; with too few scans the result is the image's size, and a cut there
    // removes nothing.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && n-- == 0)
            return i;
    return jpeg.size();
}

// 48 x 32 with diagonal stripes.
BmpPicture Stripes() {
    BmpPicture picture;
    for (int y = 0; y < 32; ++y) {
        std::string row;
        // Two dark pixels in each five, moved one to the left per row: row 0 starts "##...##" and
        // row 1 "#...##.".
        for (int x = 0; x < 48; ++x)
            row += (x + y) % 5 < 2 ? '#' : '.';
        picture.rows.push_back(row);
    }
    return picture;
}

// A bitmap file's pixel data offset.
std::size_t PixelOffset(const Bytes& bmp) {
    // The offset is stored lowest byte first. Each byte is widened before its shift, so a high top
    // byte cannot run into an int's sign bit.
    return std::size_t{bmp[10]} | std::size_t{bmp[11]} << 8 | std::size_t{bmp[12]} << 16 |
           std::size_t{bmp[13]} << 24;
}

// A 16 x 8 RLE8 bitmap whose runs skip rows with a delta and end early with the end of
// bitmap mark: the rows it leaves out are background, and it is whole.
Bytes SkippingRleBitmap() {
    const Bytes run = {16, 1, 0, 0};  // 16 pixels of colour 1, end of line
    // Counted from the bottom, the runs fill rows 0, 1 and 5: two runs leave the position at row 2
    // and the delta moves it to row 5. Rows 2 to 4, 6 and 7 get no pixels.
    Bytes body;
    for (int row = 0; row < 2; ++row)
        body.insert(body.end(), run.begin(), run.end());
    body.insert(body.end(), {0, 2, 0, 3});  // delta: 3 rows up
    body.insert(body.end(), run.begin(), run.end());
    body.insert(body.end(), {0, 1});  // end of bitmap, 3 rows early
    const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
    // File header, info header and two palette entries of 4 bytes: 14 + 40 + 8 = 62. The body has
    // 18 bytes, so the file size written below is 80.
    const std::size_t offset = 14 + 40 + palette.size();
    // Writes the lowest byte first, as bitmap headers need: 62 becomes 3E 00 00 00.
    const auto le32 = [](Bytes& out, std::size_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    Bytes bmp = {'B', 'M'};
    le32(bmp, offset + body.size());
    le32(bmp, 0);
    le32(bmp, offset);
    le32(bmp, 40);                        // info header
    le32(bmp, 16);                        // width
    le32(bmp, 8);                         // height, bottom-up
    bmp.insert(bmp.end(), {1, 0, 8, 0});  // planes, bits
    le32(bmp, 1);                         // BI_RLE8
    le32(bmp, body.size());
    le32(bmp, 2835);
    le32(bmp, 2835);
    le32(bmp, 2);  // colours used
    le32(bmp, 0);
    bmp.insert(bmp.end(), palette.begin(), palette.end());
    bmp.insert(bmp.end(), body.begin(), body.end());
    return bmp;
}

}  // namespace

std::vector<ImageCase> DamagedImages() {
    const Bytes bmp = BuildBmp(Stripes(), BmpLayout::Rgb24);
    const Bytes rle = BuildBmp(Stripes(), BmpLayout::Rle8);
    // Cut at its pixel offset below, this keeps the headers and palette that promise 1000 rows but
    // none of the rows.
    const Bytes large =
        BuildBmp({std::vector<std::string>(1000, std::string(576, '.'))}, BmpLayout::Indexed1);
    const Bytes png = DataBytes("dots.png");
    const Bytes interlaced = DataBytes("dots-interlaced.png");
    const Bytes jpeg = DataBytes("blocks.jpg");
    const Bytes progressive = DataBytes("blocks-progressive.jpg");
    const Bytes gif = DataBytes("animated.gif");
    // The JPEG is cut halfway between here and its end, so its headers survive: a scan at 600 in
    // 1000 bytes gives a cut at 800. For the progressive one, index 3 is the fourth scan, which
    // leaves three.
    const std::size_t jpegScan = ScanStart(jpeg, 0);
    return {
        {"a 24-bit bitmap cut in its rows", "bmp", Cut(bmp, bmp.size() / 2)},
        {"a run-length bitmap cut in its rows", "bmp", Cut(rle, rle.size() / 2)},
        {"a 576 x 1000 bitmap of headers only", "bmp", Cut(large, PixelOffset(large))},
        {"a PNG cut in its rows", "png", Cut(png, png.size() * 3 / 5)},
        {"an interlaced PNG cut in a later pass", "png",
         Cut(interlaced, interlaced.size() * 3 / 5)},
        {"a PNG whose image data ends after half its rows", "png", DataBytes("dots-short.png")},
        {"an interlaced PNG whose image data ends after half its passes", "png",
         DataBytes("dots-interlaced-short.png")},
        {"a JPEG cut in its scan", "jpg", Cut(jpeg, jpegScan + (jpeg.size() - jpegScan) / 2)},
        {"a progressive JPEG cut after its third scan", "jpg",
         Cut(progressive, ScanStart(progressive, 3))},
        {"a GIF cut in its frame", "gif", Cut(gif, gif.size() / 2)},
    };
}

std::vector<ImageCase> WholeImages() {
    // The 12 bytes taken off one PNG are its end chunk: 4 of length, 4 of type, no data and 4 of
    // checksum.
    return {
        {"a 24-bit bitmap", "bmp", BuildBmp(Stripes(), BmpLayout::Rgb24), 48, 32},
        {"a run-length bitmap", "bmp", BuildBmp(Stripes(), BmpLayout::Rle8), 48, 32},
        {"a run-length bitmap that skips rows and ends early", "bmp", SkippingRleBitmap(), 16, 8},
        {"a PNG", "png", DataBytes("dots.png"), 48, 32},
        {"a PNG without its end chunk, every row there", "png",
         Cut(DataBytes("dots.png"), DataBytes("dots.png").size() - 12), 48, 32},
        {"an interlaced PNG", "png", DataBytes("dots-interlaced.png"), 48, 32},
        {"an interlaced 1-bit grey PNG", "png", DataBytes("interlaced-grey1.png"), 13, 11},
        {"an interlaced 4-bit palette PNG", "png", DataBytes("interlaced-palette4.png"), 3, 5},
        {"an interlaced grey and alpha PNG of one pixel", "png",
         DataBytes("interlaced-greyalpha.png"), 1, 1},
        {"an interlaced 16-bit RGBA PNG", "png", DataBytes("interlaced-rgba16.png"), 13, 11},
        {"an interlaced 16-bit grey PNG", "png", DataBytes("interlaced-grey16.png"), 5, 3},
        {"a JPEG", "jpg", DataBytes("blocks.jpg"), 48, 32},
        {"a progressive JPEG", "jpg", DataBytes("blocks-progressive.jpg"), 48, 32},
        {"an animated GIF", "gif", DataBytes("animated.gif"), 8, 4},
    };
}

}  // namespace qlpos::test
