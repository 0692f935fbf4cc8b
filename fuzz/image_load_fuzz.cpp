// Feeds arbitrary bytes to the image decoder from memory, as PrintMemoryBitmap hands it
// data, and whatever decodes on through the printer's preparation. Besides not crashing,
// leaking or writing past an end: a decoded image is opaque RGB within the size limit, every
// pixel reads, the command block has exactly the size computed for it, and a preparation that
// succeeds yields a block, one that fails leaves the caller's bytes alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/image/image.h"
#include "platform/opos/opos.h"
#include "service/printer/graphics/bitmap_preparation.h"
#include "service/printer/graphics/image_load.h"
#include "service/printer/graphics/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CImage image;
    const BitmapResult loaded = LoadImageData(std::span<const BYTE>(data, size), &image);
    if (!loaded.Ok()) {
        Check(image.IsNull());
        Check(loaded.code == OPOS_E_NOEXIST || loaded.code == OPOS_E_FAILURE);
        return 0;
    }
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    Check(width >= 1 && height >= 1);
    Check(static_cast<ULONGLONG>(width) * static_cast<ULONGLONG>(height) <= kMaxImagePixels);
    Check(image.GetPitch() >= width * CImage::kBytesPerPixel);
    Check(image.GetPixel(width - 1, height - 1) != CLR_INVALID);
    Check(image.GetPixel(width, 0) == CLR_INVALID);

    std::vector<BYTE> block;
    const bool rasterised = ImageToRaster(image, PTR_BM_CENTER, 30, block);
    Check(rasterised == (width <= kMaxRasterWidth));
    Check(block.size() == RasterBlockSize(width, height, PTR_BM_CENTER));

    // The width and alignment from the decoded size, so every path of the preparation runs.
    const LONG widths[] = {PTR_BM_ASIS, 1 + width % 700, static_cast<LONG>(size % 2100)};
    const LONG alignment = static_cast<LONG>(height % 7) - 4;
    for (const LONG w : widths) {
        std::vector<BYTE> prepared{0x42};
        const BitmapResult r = PrepareBitmap(image, w, alignment, {576, 30}, prepared);
        Check(r.Ok() ? prepared.size() > 1 : prepared == std::vector<BYTE>{0x42});
    }
    return 0;
}
