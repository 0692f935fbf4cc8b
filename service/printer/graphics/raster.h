// Images to the printer's raster commands (ImageToRaster): one bit per dot by a luminance
// threshold, sent with ESC X 4 in bands of at most 255 rows.
//
// The bitmap command block, for an image w dots wide and h rows high:
//   1. when h > 255: ESC 3 0 (1B 33 00), no space between the bands;
//   2. each band of 255 rows (the last one holds what remains): the alignment command (none
//      for PTR_BM_LEFT or 0; 1B 61 31 for PTR_BM_CENTER; 1B 61 32 for PTR_BM_RIGHT; 1B 24 pL pH
//      for a position p > 0 in dots), then 1B 58 34, bytes per row, rows in the band, and the
//      band's rows; a LF (0A) after every band but the last;
//   3. when h > 255: ESC 3 r (1B 33 r) with the line spacing r in dots.
// A row is ceil(w / 8) bytes, the leftmost dot in the most significant bit, 1 = black. A
// pixel prints black when its luminance (30 R + 59 G + 11 B) / 100 (integer division) is
// below 224. No dithering.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/image/image.h"

// The widest raster: its bytes per row must fit the command's byte.
constexpr LONG kMaxRasterWidth = 255 * 8;
// Rows in one ESC X 4 command.
constexpr LONG kMaxBandRows = 255;

// TRUE when a pixel of these colours prints black.
constexpr bool IsBlackDot(BYTE red, BYTE green, BYTE blue) {
    return 30 * red + 59 * green + 11 * blue < 224 * 100;
}

// The exact size of the command block; 0 when ImageToRaster would refuse the arguments.
std::size_t RasterBlockSize(LONG width, LONG height, LONG alignment);

// Appends the command block of image to out (which grows by exactly RasterBlockSize). FALSE,
// and nothing appended, for a null image, one wider than kMaxRasterWidth, an alignment below
// PTR_BM_RIGHT or a position above 65535.
bool ImageToRaster(const CImage& image, LONG alignment, BYTE lineSpacing, std::vector<BYTE>& out);
