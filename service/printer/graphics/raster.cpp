#include "service/printer/graphics/raster.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
    if (const LONG rest = width % 8) {
        unsigned byte = 0;
        for (LONG bit = 0; bit < rest; ++bit, pixel += kStep)
            byte |= Dot(pixel, static_cast<int>(7 - bit));
        row[whole] = static_cast<BYTE>(byte);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time where the processor has SSSE3: the red, green and blue bytes of 48
// bytes gathered by shuffles, the luminance of IsBlackDot in 16-bit lanes (at most 25500), and
// the sixteen dots taken by a byte mask, whose bits come lowest pixel first and are turned round
// into the printer's order (leftmost pixel highest) by a table.
constexpr LONG kWidePixels = 16;

constexpr std::array<BYTE, 256> kReversedBits = [] {
    std::array<BYTE, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((i >> bit) & 1u) << (7 - bit);
        table[i] = static_cast<BYTE>(reversed);
    }
    return table;
}();

// The shuffle that takes channel byte (3 * pixel + channel) of the 16 pixels from the source
// vector holding bytes [16 * part, 16 * part + 16) of the 48; -128 (a zero) for the others.
constexpr std::array<signed char, 16> ChannelShuffle(int channel, int part) {
    std::array<signed char, 16> shuffle{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int at = 3 * pixel + channel - 16 * part;
        shuffle[pixel] = at >= 0 && at < 16 ? static_cast<signed char>(at) : -128;
    }
    return shuffle;
}

__attribute__((target("ssse3"))) __m128i Gather(__m128i a, __m128i b, __m128i c, int channel) {
    const auto load = [](const std::array<signed char, 16>& shuffle) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.data()));
    };
    static constexpr std::array<signed char, 16> kShuffles[3][3] = {
        {ChannelShuffle(0, 0), ChannelShuffle(0, 1), ChannelShuffle(0, 2)},
        {ChannelShuffle(1, 0), ChannelShuffle(1, 1), ChannelShuffle(1, 2)},
        {ChannelShuffle(2, 0), ChannelShuffle(2, 1), ChannelShuffle(2, 2)},
    };
    const auto& shuffles = kShuffles[channel];
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, load(shuffles[0])),
                                     _mm_shuffle_epi8(b, load(shuffles[1]))),
                        _mm_shuffle_epi8(c, load(shuffles[2])));
}

// Black lanes (all ones) of eight luminances in 16 bits.
__attribute__((target("ssse3"))) __m128i BlackLanes(__m128i red, __m128i green, __m128i blue) {
    const __m128i lum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(red, _mm_set1_epi16(30)),
                                                    _mm_mullo_epi16(green, _mm_set1_epi16(59))),
                                      _mm_mullo_epi16(blue, _mm_set1_epi16(11)));
    return _mm_cmplt_epi16(lum, _mm_set1_epi16(224 * 100));
}

// The whole groups of 16 pixels of a row; the count of pixels done.
__attribute__((target("ssse3"))) LONG PackRowWide(const BYTE* pixel, LONG width, BYTE* row) {
    static_assert(CImage::kBytesPerPixel == 3);
    const __m128i zero = _mm_setzero_si128();
    LONG x = 0;
    for (; x + kWidePixels <= width; x += kWidePixels, pixel += 48, row += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 32));
        const __m128i red = Gather(a, b, c, 0);
        const __m128i green = Gather(a, b, c, 1);
        const __m128i blue = Gather(a, b, c, 2);
        const __m128i low = BlackLanes(_mm_unpacklo_epi8(red, zero), _mm_unpacklo_epi8(green, zero),
                                       _mm_unpacklo_epi8(blue, zero));
        const __m128i high =
            BlackLanes(_mm_unpackhi_epi8(red, zero), _mm_unpackhi_epi8(green, zero),
                       _mm_unpackhi_epi8(blue, zero));
        const unsigned dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        row[0] = kReversedBits[dots & 0xFF];
        row[1] = kReversedBits[dots >> 8];
    }
    return x;
}

bool HasWidePacking() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// One row of pixels as dots: the whole groups of 16 side by side where the processor can, the
// rest one byte of eight at a time.
void PackImageRow(const BYTE* pixel, LONG width, BYTE* row) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasWidePacking()) {
        const LONG done = PackRowWide(pixel, width, row);
        pixel += static_cast<std::ptrdiff_t>(done) * CImage::kBytesPerPixel;
        row += done / 8;
        width -= done;
    }
#endif
    PackRow(pixel, width, row);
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
    if (size == 0)
        return false;
    out.reserve(out.size() + size);
    const LONG rowBytes = (width + 7) / 8;
    const bool banded = height > kMaxBandRows;
    if (banded)
        out.insert(out.end(), {kEsc, '3', 0});
    for (LONG top = 0; top < height; top += kMaxBandRows) {
        const LONG rows = height - top < kMaxBandRows ? height - top : kMaxBandRows;
        if (top > 0)
            out.push_back(kLf);
        AppendAlignment(alignment, out);
        out.insert(out.end(),
                   {kEsc, 'X', '4', static_cast<BYTE>(rowBytes), static_cast<BYTE>(rows)});
        const std::size_t first = out.size();
        out.resize(first + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows));
        BYTE* row = out.data() + first;
        for (LONG y = top; y < top + rows; ++y, row += rowBytes)
            PackImageRow(image.GetPixelAddress(0, y), width, row);
    }
    if (banded)
        out.insert(out.end(), {kEsc, '3', lineSpacing});
    return true;
}
