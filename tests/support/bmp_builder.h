// BMP files built in memory from a picture of '#' (ink) and '.' (paper) characters, one string
// a row, top row first: every depth and layout the printer's image loader must read.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/image/image.h"

namespace qlpos::test {

enum class BmpLayout {
    Indexed1,         // 1 bit, palette {paper, ink}
    Indexed1Swapped,  // 1 bit, palette {ink, paper}: the palette decides, not the bit
    Indexed4,         // 4 bits, 16-entry palette
    Indexed8,         // 8 bits, 256-entry palette, ink and paper far apart in it
    Rle4,             // 4 bits run-length encoded: encoded runs and absolute runs
    Rle8,             // 8 bits run-length encoded: encoded runs and absolute runs
    Rgb16,            // 16 bits, 5-5-5
    Rgb24,            // 24 bits
    Rgb24TopDown,     // 24 bits, negative height: rows top first
    Rgb32,            // 32 bits BI_RGB, the fourth byte 0 (unused)
    Bitfields32,      // 32 bits BI_BITFIELDS with red in the low byte and blue in the third
    Os2Indexed1,      // OS/2 BITMAPCOREHEADER, 1 bit, RGB triples as palette
};

struct BmpPicture {
    std::vector<std::string> rows;  // equal lengths; '#' ink, anything else paper
    COLORREF ink = RGB(0, 0, 0);
    COLORREF paper = RGB(255, 255, 255);
};

std::vector<BYTE> BuildBmp(const BmpPicture& picture, BmpLayout layout);

// The picture of an image's raster rows ('#' for a black dot), as ImageToRaster's rows give
// them: rowBytes bytes a row, width dots used.
std::vector<std::string> DotsOf(const BYTE* rows, int width, int height);

}  // namespace qlpos::test
