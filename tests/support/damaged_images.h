// Images of every format that do not decode whole (cut short, a bitmap that is only its
// headers, PNG image data that ends early), with the whole images they were made from, for
// the tests that the image loader and the bitmap calls refuse what did not decode whole and
// still take every whole image, interlaced and progressive ones among them.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qlpos::test {

struct ImageCase {
    std::string name;       // says the scenario
    std::string extension;  // "bmp", "jpg", "gif" or "png"
    std::vector<BYTE> bytes;
    int width = 0;  // of the whole image; 0 for a damaged one
    int height = 0;
};

// BMP (24-bit and RLE8) and PNG cut in their rows, an interlaced PNG cut in a later pass,
// plain and interlaced PNGs whose image data ends early,
// baseline and progressive JPEGs cut in their scans, a GIF cut in its frame, and a 576 x 1000
// bitmap of headers only.
std::vector<ImageCase> DamagedImages();
// The whole images of each format, progressive JPEG and interlaced PNGs of every pixel
// layout among them, and a PNG that lost only its end chunk (every row decodes).
std::vector<ImageCase> WholeImages();

}  // namespace qlpos::test
