/*
 * Encodes a picture drawn in text, where # is ink and other characters are paper, as a complete
 * BMP file in memory, and turns packed one-bit rows back into such a drawing. BuildBmp makes the
 * palette and the pixel data first, because the headers state their sizes, and then joins file
 * header, info header, palette and pixels. Pixel encoders and palette take their indices from the
 * same function, which keeps them in step. The width comes from the first row alone, so the rows
 * must be equally long.
 */
#include "tests/support/bmp_builder.h"

#include <cstddef>

namespace qlpos::test {
namespace {

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

// Low byte first, as BMP requires: 0x1234 becomes 34 12. Bits above the lowest 16 are dropped.
void Put16(std::vector<BYTE>& out, DWORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
void Put32(std::vector<BYTE>& out, DWORD v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Counts from the row's own start, so a row of 5 bytes gets 3 zeros wherever it lies in the
// buffer.
void PadTo4(std::vector<BYTE>& out, std::size_t rowStart) {
    while ((out.size() - rowStart) % 4 != 0)
        out.push_back(0);
}

bool IsInk(char c) {
    return c == '#';
}

// Palette indices of ink and paper for each indexed layout.
struct Indices {
    BYTE ink;
    BYTE paper;
};
// Each index must be below 2 to the power of the layout's bits, since PaletteFor uses it as a
// position without a check. The swapped layout makes ink 0, so a reader that ignores the palette
// shows the picture inverted.
Indices IndicesFor(BmpLayout layout) {
    switch (layout) {
        case BmpLayout::Indexed1Swapped:
            return {0, 1};
        case BmpLayout::Indexed4:
        case BmpLayout::Rle4:
            return {9, 3};
        case BmpLayout::Indexed8:
        case BmpLayout::Rle8:
            return {200, 17};
        default:
            return {1, 0};
    }
}

int BitsOf(BmpLayout layout) {
    switch (layout) {
        case BmpLayout::Indexed1:
        case BmpLayout::Indexed1Swapped:
        case BmpLayout::Os2Indexed1:
            return 1;
        case BmpLayout::Indexed4:
        case BmpLayout::Rle4:
            return 4;
        case BmpLayout::Indexed8:
        case BmpLayout::Rle8:
            return 8;
        case BmpLayout::Rgb16:
            return 16;
        case BmpLayout::Rgb24:
        case BmpLayout::Rgb24TopDown:
            return 24;
        case BmpLayout::Rgb32:
        case BmpLayout::Bitfields32:
            return 32;
    }
    return 0;
}

// The palette: every entry a dull grey except ink and paper, so a wrong index shows.
std::vector<COLORREF> PaletteFor(const BmpPicture& picture, BmpLayout layout) {
    const int bits = BitsOf(layout);
    // Deeper layouts store colors in the pixels; the empty palette also makes the color count in
    // the header 0.
    if (bits > 8)
        return {};
    std::vector<COLORREF> palette(std::size_t{1} << bits, RGB(128, 128, 128));
    const Indices indices = IndicesFor(layout);
    palette[indices.ink] = picture.ink;
    palette[indices.paper] = picture.paper;
    return palette;
}

// Pixel rows bottom-up (top-down for Rgb24TopDown), each padded to 4 bytes.
std::vector<BYTE> PlainRows(const BmpPicture& picture, BmpLayout layout) {
    const int bits = BitsOf(layout);
    const Indices indices = IndicesFor(layout);
    const int height = static_cast<int>(picture.rows.size());
    std::vector<BYTE> out;
    for (int i = 0; i < height; ++i) {
        const std::string& row =
            picture.rows[layout == BmpLayout::Rgb24TopDown ? i : height - 1 - i];
        const std::size_t start = out.size();
        unsigned acc = 0;
        int used = 0;
        for (const char c : row) {
            const COLORREF color = IsInk(c) ? picture.ink : picture.paper;
            const BYTE r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
            if (bits <= 8) {
                // The leftmost pixel ends up in the highest bits: at 4 bits, "#." gives 9 and 3,
                // packed as 0x93. Depths of 1, 4 and 8 divide a byte evenly, so the count hits 8
                // exactly.
                acc = (acc << bits) | (IsInk(c) ? indices.ink : indices.paper);
                used += bits;
                if (used == 8) {
                    out.push_back(static_cast<BYTE>(acc));
                    acc = 0;
                    used = 0;
                }
            } else if (bits == 16) {
                // Five bits per channel with red on top: 255 >> 3 is 31, so pure red is 0x7C00 and
                // white 0x7FFF.
                Put16(out, (DWORD{r} >> 3) << 10 | (DWORD{g} >> 3) << 5 | (DWORD{b} >> 3));
            } else if (layout == BmpLayout::Bitfields32) {
                // Red goes in the lowest byte, the reverse of plain 32-bit pixels, and must agree
                // with the masks BuildBmp writes.
                Put32(out, DWORD{r} | DWORD{g} << 8 | DWORD{b} << 16);
            } else {
                out.insert(out.end(), {b, g, r});
                if (bits == 32)
                    out.push_back(0);
            }
        }
        // Moves a partly filled byte to its high end: the one-bit pixels 101 become 0xA0.
        if (used > 0)
            out.push_back(static_cast<BYTE>(acc << (8 - used)));
        PadTo4(out, start);
    }
    return out;
}

// Run-length encoded rows, bottom-up: even rows (counted from the bottom) as encoded runs,
// odd rows in absolute mode; each row ends with 00 00, the bitmap with 00 01.
std::vector<BYTE> RleRows(const BmpPicture& picture, BmpLayout layout) {
    const bool four = layout == BmpLayout::Rle4;
    const Indices indices = IndicesFor(layout);
    const int height = static_cast<int>(picture.rows.size());
    std::vector<BYTE> out;
    for (int i = 0; i < height; ++i) {
        const std::string& row = picture.rows[height - 1 - i];
        std::vector<BYTE> index;
        for (const char c : row)
            index.push_back(IsInk(c) ? indices.ink : indices.paper);
        if (i % 2 == 0) {
            for (std::size_t x = 0; x < index.size();) {
                std::size_t run = 1;
                // The count is a single byte, so 300 equal pixels become runs of 255 and 45.
                while (x + run < index.size() && index[x + run] == index[x] && run < 255)
                    ++run;
                out.push_back(static_cast<BYTE>(run));
                // A 4-bit run alternates between two nibbles, so both hold the same index: 9
                // becomes 0x99.
                out.push_back(four ? static_cast<BYTE>(index[x] << 4 | index[x]) : index[x]);
                x += run;
            }
        } else {
            out.push_back(0);
            // Counts pixels, not bytes, even at 4 bits. After a zero byte, 0, 1 and 2 are escape
            // codes and a byte ends at 255, so odd rows need 3 to 255 pixels.
            out.push_back(static_cast<BYTE>(index.size()));
            const std::size_t start = out.size();
            if (four) {
                for (std::size_t x = 0; x < index.size(); x += 2)
                    out.push_back(static_cast<BYTE>(index[x] << 4 |
                                                    (x + 1 < index.size() ? index[x + 1] : 0)));
            } else {
                out.insert(out.end(), index.begin(), index.end());
            }
            // Absolute runs must end on a 16-bit boundary: five 4-bit pixels take 3 bytes and one
            // of padding.
            if ((out.size() - start) % 2 != 0)
                out.push_back(0);
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

}  // namespace

std::vector<BYTE> BuildBmp(const BmpPicture& picture, BmpLayout layout) {
    const int width = picture.rows.empty() ? 0 : static_cast<int>(picture.rows[0].size());
    const int height = static_cast<int>(picture.rows.size());
    const bool os2 = layout == BmpLayout::Os2Indexed1;
    const bool rle = layout == BmpLayout::Rle4 || layout == BmpLayout::Rle8;
    const std::vector<COLORREF> palette = PaletteFor(picture, layout);
    const std::vector<BYTE> pixels = rle ? RleRows(picture, layout) : PlainRows(picture, layout);

    std::vector<BYTE> info;
    // The short OS/2 header has 16-bit dimensions and no compression field or color count.
    if (os2) {
        Put32(info, 12);
        Put16(info, static_cast<DWORD>(width));
        Put16(info, static_cast<DWORD>(height));
        Put16(info, 1);
        Put16(info, 1);
    } else {
        DWORD compression = BI_RGB;
        if (layout == BmpLayout::Rle8)
            compression = BI_RLE8;
        else if (layout == BmpLayout::Rle4)
            compression = BI_RLE4;
        else if (layout == BmpLayout::Bitfields32)
            compression = BI_BITFIELDS;
        Put32(info, 40);
        Put32(info, static_cast<DWORD>(width));
        // A negative height marks rows stored from the top, matching the order PlainRows uses for
        // this layout.
        Put32(info, static_cast<DWORD>(layout == BmpLayout::Rgb24TopDown ? -height : height));
        Put16(info, 1);
        Put16(info, static_cast<DWORD>(BitsOf(layout)));
        Put32(info, compression);
        Put32(info, static_cast<DWORD>(pixels.size()));
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, static_cast<DWORD>(palette.size()));
        Put32(info, 0);
        if (layout == BmpLayout::Bitfields32) {
            Put32(info, 0x000000FF);
            Put32(info, 0x0000FF00);
            Put32(info, 0x00FF0000);
        }
    }
    for (const COLORREF c : palette) {
        // Entries are stored blue, green, red; the longer header's palette adds a zero byte to
        // each, the OS/2 one doesn't.
        info.insert(info.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        if (!os2)
            info.push_back(0);
    }

    std::vector<BYTE> file{'B', 'M'};
    // 14 is the size of the file header. A plain one-bit image starts its pixels at 14 + 40 + 2 *
    // 4 = 62, the OS/2 one at 14 + 12 + 2 * 3 = 32.
    const DWORD offset = 14 + static_cast<DWORD>(info.size());
    Put32(file, offset + static_cast<DWORD>(pixels.size()));
    Put32(file, 0);
    Put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

std::vector<std::string> DotsOf(const BYTE* rows, int width, int height) {
    // Rows are padded to whole bytes only, not to 4 as in a BMP: 10 dots take 2 bytes. The highest
    // bit is leftmost, so dot 9 is mask 0x40 in the second byte. The caller must supply height
    // times rowBytes bytes.
    const int rowBytes = (width + 7) / 8;
    std::vector<std::string> picture;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += (rows[y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0 ? '#' : '.';
        picture.push_back(row);
    }
    return picture;
}

}  // namespace qlpos::test
