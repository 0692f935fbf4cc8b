// Images of every format cut short (and a bitmap that is only its headers), with the whole
// images they were cut from, for the tests that the image loader and the bitmap calls refuse
// what did not decode whole and still take every whole image, interlaced and progressive
// ones among them.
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
// baseline and progressive JPEGs cut in their scans, a GIF cut in its frame, and a 576 x 1000
// bitmap of headers only.
std::vector<ImageCase> CutShortImages();
// The whole images of each format, interlaced PNG and progressive JPEG among them.
std::vector<ImageCase> WholeImages();

}  // namespace qlpos::test
