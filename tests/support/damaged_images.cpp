#include "tests/support/damaged_images.h"

#include <fstream>
#include <iterator>

#include "tests/support/bmp_builder.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

using Bytes = std::vector<BYTE>;

Bytes DataBytes(const char* name) {
    std::ifstream in(SourceDir() / "tests/service/printer/graphics/data" / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The offset of the n-th (0 = first) start of scan (FF DA) of a JPEG.
std::size_t ScanStart(const Bytes& jpeg, int n) {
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
        for (int x = 0; x < 48; ++x)
            row += (x + y) % 5 < 2 ? '#' : '.';
        picture.rows.push_back(row);
    }
    return picture;
}

// A bitmap file's pixel data offset.
std::size_t PixelOffset(const Bytes& bmp) {
    return std::size_t{bmp[10]} | std::size_t{bmp[11]} << 8 | std::size_t{bmp[12]} << 16 |
           std::size_t{bmp[13]} << 24;
}

}  // namespace

std::vector<ImageCase> CutShortImages() {
    const Bytes bmp = BuildBmp(Stripes(), BmpLayout::Rgb24);
    const Bytes rle = BuildBmp(Stripes(), BmpLayout::Rle8);
    const Bytes large =
        BuildBmp({std::vector<std::string>(1000, std::string(576, '.'))}, BmpLayout::Indexed1);
    const Bytes png = DataBytes("dots.png");
    const Bytes interlaced = DataBytes("dots-interlaced.png");
    const Bytes jpeg = DataBytes("blocks.jpg");
    const Bytes progressive = DataBytes("blocks-progressive.jpg");
    const Bytes gif = DataBytes("animated.gif");
    const std::size_t jpegScan = ScanStart(jpeg, 0);
    return {
        {"a 24-bit bitmap cut in its rows", "bmp", Cut(bmp, bmp.size() / 2)},
        {"a run-length bitmap cut in its rows", "bmp", Cut(rle, rle.size() / 2)},
        {"a 576 x 1000 bitmap of headers only", "bmp", Cut(large, PixelOffset(large))},
        {"a PNG cut in its rows", "png", Cut(png, png.size() * 3 / 5)},
        {"an interlaced PNG cut in a later pass", "png",
         Cut(interlaced, interlaced.size() * 3 / 5)},
        {"a PNG without its end chunk", "png", Cut(png, png.size() - 12)},
        {"a JPEG cut in its scan", "jpg", Cut(jpeg, jpegScan + (jpeg.size() - jpegScan) / 2)},
        {"a progressive JPEG cut after its third scan", "jpg",
         Cut(progressive, ScanStart(progressive, 3))},
        {"a GIF cut in its frame", "gif", Cut(gif, gif.size() / 2)},
    };
}

std::vector<ImageCase> WholeImages() {
    return {
        {"a 24-bit bitmap", "bmp", BuildBmp(Stripes(), BmpLayout::Rgb24), 48, 32},
        {"a run-length bitmap", "bmp", BuildBmp(Stripes(), BmpLayout::Rle8), 48, 32},
        {"a PNG", "png", DataBytes("dots.png"), 48, 32},
        {"an interlaced PNG", "png", DataBytes("dots-interlaced.png"), 48, 32},
        {"a JPEG", "jpg", DataBytes("blocks.jpg"), 48, 32},
        {"a progressive JPEG", "jpg", DataBytes("blocks-progressive.jpg"), 48, 32},
        {"an animated GIF", "gif", DataBytes("animated.gif"), 8, 4},
    };
}

}  // namespace qlpos::test
