/*
 * Turns a decoded image into a command block, working on either the caller's image or a scaled
 * copy; block is touched only by the last step, once every check has passed.
 */
#include "service/printer/graphics/bitmap_preparation.h"

#include <algorithm>

#include "platform/opos/opos.h"
#include "service/printer/graphics/image_load.h"
#include "service/printer/graphics/raster.h"

BitmapResult PrepareBitmap(const CImage& image, LONG width, LONG alignment,
                           const BitmapSettings& settings, std::vector<BYTE>& block) {
    if (image.IsNull())
        return {OPOS_E_FAILURE};
    const LONG widest = std::min(settings.paperWidth, kMaxRasterWidth);
    CImage scaled;
    const CImage* printed = &image;
    if (width != PTR_BM_ASIS) {
        if (width < 1 || width > widest)
            return {OPOS_E_ILLEGAL};
        // A 600 x 100 image at width 384 becomes 64 rows high; a 1000 x 2 image would get 768 /
        // 1000 = 0 rows and is refused.
        const LONGLONG height = LONGLONG{image.GetHeight()} * width / image.GetWidth();
        if (height < 1)
            return {OPOS_E_ILLEGAL};
        const LONG scaledHeight = static_cast<LONG>(std::min<LONGLONG>(height, INT32_MAX));
        if (const BitmapResult r = ScaleImage(image, width, scaledHeight, &scaled); !r.Ok())
            return r;
        printed = &scaled;
    }
    if (printed->GetWidth() > widest)
        return {OPOS_E_ILLEGAL};
    if (alignment < PTR_BM_RIGHT)
        return {OPOS_E_ILLEGAL};
    // Added in 64 bits so that a huge position cannot wrap round: on 384 dots, 300 + 100 is
    // refused and 284 + 100 just fits.
    if (alignment > 0 && LONGLONG{alignment} + printed->GetWidth() > settings.paperWidth)
        return {OPOS_E_ILLEGAL};
    if (!ImageToRaster(*printed, alignment, settings.lineSpacing, block))
        return {OPOS_E_FAILURE};
    return {};
}
