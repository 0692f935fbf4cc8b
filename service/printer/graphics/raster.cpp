/*
 * Writes an image as printer commands, cut into bands of at most kMaxBandRows rows.
 * RasterBlockSize checks the sizes and reckons the block's length, and ImageToRaster relies on it
 * for both before it appends anything. The lengths in RasterBlockSize and AlignmentLength must
 * therefore change together with the bytes ImageToRaster and AppendAlignment write.
 */
#include "service/printer/graphics/raster.h"

#include "platform/opos/opos.h"

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kLf = 0x0A;
constexpr LONG kMaxPosition = 0xFFFF;

// The alignment command's length; -1 for an alignment that has none to give.
int AlignmentLength(LONG alignment) {
    if (alignment == PTR_BM_LEFT || alignment == 0)
        return 0;
    if (alignment == PTR_BM_CENTER || alignment == PTR_BM_RIGHT)
        return 3;
    // The position travels in two bytes, so a larger one cannot be expressed.
    if (alignment > 0 && alignment <= kMaxPosition)
        return 4;
    return -1;
}

// Left and 0 write nothing. A position goes low byte first: 300 is 012Ch and is sent as 2Ch 01h.
void AppendAlignment(LONG alignment, std::vector<BYTE>& out) {
    if (alignment == PTR_BM_CENTER)
        out.insert(out.end(), {kEsc, 'a', '1'});
    else if (alignment == PTR_BM_RIGHT)
        out.insert(out.end(), {kEsc, 'a', '2'});
    else if (alignment > 0)
        out.insert(out.end(),
                   {kEsc, '$', static_cast<BYTE>(alignment), static_cast<BYTE>(alignment >> 8)});
}

// The dot of one pixel at bit position bit (7 = leftmost of a byte).
inline unsigned Dot(const BYTE* pixel, int bit) {
    return (IsBlackDot(pixel[0], pixel[1], pixel[2]) ? 1u : 0u) << bit;
}

// One row of pixels as dots. The eight dots of a byte are independent of each other, so they
// are computed side by side rather than shifted in one after the other.
void PackRow(const BYTE* pixel, LONG width, BYTE* row) {
    constexpr int kStep = CImage::kBytesPerPixel;
    const LONG whole = width / 8;
    for (LONG i = 0; i < whole; ++i, pixel += 8 * kStep) {
        row[i] = static_cast<BYTE>(Dot(pixel, 7) | Dot(pixel + kStep, 6) |
                                   Dot(pixel + 2 * kStep, 5) | Dot(pixel + 3 * kStep, 4) |
                                   Dot(pixel + 4 * kStep, 3) | Dot(pixel + 5 * kStep, 2) |
                                   Dot(pixel + 6 * kStep, 1) | Dot(pixel + 7 * kStep, 0));
    }
    // The last pixels fill the byte from its left end and the unused bits stay 0, which is white:
    // at width 10 the final two pixels take bits 7 and 6.
    if (const LONG rest = width % 8) {
        unsigned byte = 0;
        for (LONG bit = 0; bit < rest; ++bit, pixel += kStep)
            byte |= Dot(pixel, static_cast<int>(7 - bit));
        row[whole] = static_cast<BYTE>(byte);
    }
}

}  // namespace

std::size_t RasterBlockSize(LONG width, LONG height, LONG alignment) {
    const int alignmentLength = AlignmentLength(alignment);
    if (width < 1 || width > kMaxRasterWidth || height < 1 || alignmentLength < 0)
        return 0;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t bands = (static_cast<std::size_t>(height) + kMaxBandRows - 1) / kMaxBandRows;
    const std::size_t spacing = height > kMaxBandRows ? 6 : 0;
    // Beside its alignment each band has five bytes of ESC X header, one line feed separates
    // neighbouring bands, and a banded image adds two three-byte line spacing commands.
    return spacing + bands * (static_cast<std::size_t>(alignmentLength) + 5) + (bands - 1) +
           rowBytes * static_cast<std::size_t>(height);
}

bool ImageToRaster(const CImage& image, LONG alignment, BYTE lineSpacing, std::vector<BYTE>& out) {
    if (image.IsNull())
        return false;
    const LONG width = image.GetWidth();
    const LONG height = image.GetHeight();
    const std::size_t size = RasterBlockSize(width, height, alignment);
    // Also covers a width or alignment that cannot be printed; out is still unchanged here.
    if (size == 0)
        return false;
    out.reserve(out.size() + size);
    const LONG rowBytes = (width + 7) / 8;
    const bool banded = height > kMaxBandRows;
    // With the spacing at 0 the line feeds between bands leave no white stripe across the image.
    if (banded)
        out.insert(out.end(), {kEsc, '3', 0});
    for (LONG top = 0; top < height; top += kMaxBandRows) {
        const LONG rows = height - top < kMaxBandRows ? height - top : kMaxBandRows;
        if (top > 0)
            out.push_back(kLf);
        // Repeated for every band, because a position set with ESC $ holds only for the current
        // line and the line feed ends it.
        AppendAlignment(alignment, out);
        // Row bytes and row count get one byte each, so kMaxRasterWidth and kMaxBandRows must keep
        // both within 255.
        out.insert(out.end(),
                   {kEsc, 'X', '4', static_cast<BYTE>(rowBytes), static_cast<BYTE>(rows)});
        const std::size_t first = out.size();
        out.resize(first + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows));
        // Taken after the resize, which could move the buffer.
        BYTE* row = out.data() + first;
        for (LONG y = top; y < top + rows; ++y, row += rowBytes)
            PackRow(image.GetPixelAddress(0, y), width, row);
    }
    if (banded)
        out.insert(out.end(), {kEsc, '3', lineSpacing});
    return true;
}
