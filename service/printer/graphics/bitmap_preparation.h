// The image preparation that PrintBitmap, SetBitmap and PrintMemoryBitmap share: a decoded
// image checked against the paper, scaled to the width asked for and turned into the bitmap
// command block (raster.h).
//
// Pure; any thread.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/image/image.h"
#include "service/printer/graphics/bitmap_result.h"

// The printer's values the preparation uses.
struct BitmapSettings {
    LONG paperWidth = 384;  // dots
    BYTE lineSpacing = 30;  // RecLineSpacing in dots, restored after a banded image
};

// Steps 2 to 5 over a loaded image, in this order:
//   2. width: PTR_BM_ASIS keeps the image; any other value below 1, or above the paper width
//      or kMaxRasterWidth, is OPOS_E_ILLEGAL before anything is scaled. Otherwise the new
//      height is height x width / image width (64-bit, truncated); 0 is OPOS_E_ILLEGAL; then
//      ScaleImage and its failures;
//   3. the image wider than the paper (or than kMaxRasterWidth) -> OPOS_E_ILLEGAL;
//   4. alignment below PTR_BM_RIGHT -> OPOS_E_ILLEGAL; a position (alignment above 0, in dots
//      already) whose image would end past the paper -> OPOS_E_ILLEGAL;
//   5. ImageToRaster, appended to block.
// block is left as it was when a step fails.
BitmapResult PrepareBitmap(const CImage& image, LONG width, LONG alignment,
                           const BitmapSettings& settings, std::vector<BYTE>& block);
