/*
 * Draws characters from installed fonts into printer cells of a requested size and caches the
 * results. Glyph looks in the cache under the lock and on a miss calls Make, which tries the faces
 * in order of preference through Draw, fits the native glyph into the cell and thickens it if no
 * bold face supplied it. Fonts are opened once, when the CGlyphs object is built; a font that
 * cannot be opened leaves a null face, and the character falls to the next face or to an empty
 * box.
 */
#include "sim/render/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/sync/mutex.h"

namespace qlpos::sim::render {
namespace {

constexpr const char* kFontDir = "/usr/share/fonts/";

// The faces, in the order they are tried.
enum Face { Latin24, Latin24Bold, Latin16, Latin16Bold, Unicode, UnicodeJapanese, FaceCount };

// Indexed by Face, so the entries must keep the order of that enum.
constexpr std::array<const char*, FaceCount> kFaceFiles = {
    "X11/misc/ter-u24n_unicode.pcf.gz", "X11/misc/ter-u24b_unicode.pcf.gz",
    "X11/misc/ter-u16n_unicode.pcf.gz", "X11/misc/ter-u16b_unicode.pcf.gz",
    "opentype/unifont/unifont.otf",     "opentype/unifont/unifont_jp.otf",
};

// A glyph as its font draws it: a native cell with the glyph placed on the baseline.
struct NativeGlyph {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dots;
};

// The code takes the low 32 bits, width and height eight bits each, then one bit per flag. The
// fields stay apart because Glyph limits both sizes to 64 before it calls this.
std::uint64_t Key(char32_t code, int width, int height, bool bold, bool japanese) {
    return static_cast<std::uint64_t>(code) | static_cast<std::uint64_t>(width) << 32 |
           static_cast<std::uint64_t>(height) << 40 | static_cast<std::uint64_t>(bold) << 48 |
           static_cast<std::uint64_t>(japanese) << 49;
}

}  // namespace

struct CGlyphs::Impl {
    // A face keeps the glyph last loaded in it: drawing (Draw, Make) and the cache go one at a
    // time. The library and the face pointers are fixed from construction on.
    CMutex mutex;
    FT_Library library = nullptr;
    std::array<FT_Face, FaceCount> faces{};
    std::unordered_map<std::uint64_t, Bitmap> cache GUARDED_BY(mutex);

    Impl() {
        // Without the library the faces stay null, so Draw fails for each character and Make
        // produces boxes.
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        for (int f = 0; f < FaceCount; ++f) {
            const std::string path = std::string(kFontDir) + kFaceFiles[f];
            FT_Face face = nullptr;
            if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
                continue;
            // Bitmap fonts offer fixed sizes and the first is taken; an outline font is set to 16
            // pixels instead.
            if (face->num_fixed_sizes > 0)
                FT_Select_Size(face, 0);
            else
                FT_Set_Pixel_Sizes(face, 0, 16);
            faces[f] = face;
        }
    }
    ~Impl() {
        // Faces belong to the library and must be released before it.
        for (FT_Face face : faces) {
            if (face != nullptr)
                FT_Done_Face(face);
        }
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    // Draws code with face into its native cell; false when the face lacks the character.
    bool Draw(Face f, char32_t code, NativeGlyph& out) REQUIRES(mutex) {
        FT_Face face = faces[f];
        if (face == nullptr)
            return false;
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 is the font's missing-glyph picture. Refusing it lets Make try the next face.
        // The failing returns come before out is touched.
        if (index == 0 && code != 0)
            return false;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            return false;
        const FT_GlyphSlot slot = face->glyph;
        // FreeType gives these metrics in 1/64 pixel, and the descender is negative below the
        // baseline: 19 and -5 pixels make a cell 24 high.
        const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
        const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
        out.height = std::max(1, ascender + descender);
        out.width = std::max(1, static_cast<int>(slot->advance.x >> 6));
        out.dots.assign(static_cast<std::size_t>(out.width * out.height), 0);
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // bitmap_top is the distance from the baseline up to the glyph's first row. With an
            // ascender of 19 and a top of 15, drawing starts at cell row 4. Parts outside the cell
            // are clipped.
            const int y = ascender - slot->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= out.height)
                continue;
            const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = slot->bitmap_left + static_cast<int>(col);
                // Mono bitmaps hold eight dots to a byte, highest bit leftmost; otherwise a byte
                // is a grey level, cut at half.
                const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? (line[col >> 3] >> (7 - (col & 7))) & 1
                                    : line[col] >= 128;
                if (on && x >= 0 && x < out.width)
                    out.dots[static_cast<std::size_t>(y * out.width + x)] = 1;
            }
        }
        return true;
    }

    Bitmap Make(char32_t code, int width, int height, bool bold, bool japanese) REQUIRES(mutex) {
        NativeGlyph native;
        // Cells of 20 dots and up start from the 24-dot faces, lower ones from the 16-dot faces.
        const bool big = height >= 20;
        const Face latin = big ? (bold ? Latin24Bold : Latin24) : (bold ? Latin16Bold : Latin16);
        const Face plainLatin = big ? Latin24 : Latin16;
        // Tracks whether the face in use is itself bold. Each fallback to a plain face clears it,
        // so the thickening at the end is applied once and not on top of a bold design.
        bool emboldened = latin == Latin24Bold || latin == Latin16Bold;
        // Han characters take the Japanese forms when the table is Japanese; Latin text stays
        // in the printer's Latin cells whenever Terminus has the character.
        bool drawn = (!japanese || code < 0x2E80) && Draw(latin, code, native);
        if (!drawn && emboldened) {
            emboldened = false;
            drawn = code < 0x2E80 && Draw(plainLatin, code, native);
        }
        if (!drawn) {
            emboldened = false;
            drawn =
                (japanese && Draw(UnicodeJapanese, code, native)) || Draw(Unicode, code, native);
        }
        Bitmap glyph(width, height);
        if (!drawn) {
            // No font has it: an empty box inside the cell.
            for (int y = 2; y < height - 2; ++y) {
                for (int x = 1; x < width - 1; ++x) {
                    if (y == 2 || y == height - 3 || x == 1 || x == width - 2)
                        glyph.dots[static_cast<std::size_t>(y * width + x)] = 1;
                }
            }
            return glyph;
        }
        // A native cell close to the asked one is placed unscaled (Terminus 8x16 in the 9x17
        // cell); otherwise whole dots are dropped or repeated.
        const bool place = native.width <= width && native.height <= height &&
                           width - native.width <= 2 && height - native.height <= 2;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sx, sy;
                if (place) {
                    sx = x;
                    // Spare rows go to the top and spare columns to the right. An 8x16 glyph in a
                    // 9x17 cell leaves row 0 and column 8 blank.
                    sy = y - (height - native.height);
                    if (sx >= native.width || sy < 0)
                        continue;
                } else {
                    // Integer division keeps the source inside the native cell. From 16 to 24
                    // dots, columns 0, 1, 2 read 0, 0, 1, so one dot in two is doubled.
                    sx = x * native.width / width;
                    sy = y * native.height / height;
                }
                if (native.dots[static_cast<std::size_t>(sy * native.width + sx)])
                    glyph.dots[static_cast<std::size_t>(y * width + x)] = 1;
            }
        }
        if (bold && !emboldened) {
            for (int y = 0; y < height; ++y) {
                // Each dot is joined with its left neighbour. Going from right to left reads that
                // neighbour before it changes; the other way, one dot would smear across the rest
                // of the row.
                for (int x = width - 1; x > 0; --x) {
                    auto& dot = glyph.dots[static_cast<std::size_t>(y * width + x)];
                    dot = dot | glyph.dots[static_cast<std::size_t>(y * width + x - 1)];
                }
            }
        }
        return glyph;
    }
};

CGlyphs& CGlyphs::Instance() {
    static CGlyphs glyphs;
    return glyphs;
}

CGlyphs::CGlyphs() : m_impl(new Impl) {}
CGlyphs::~CGlyphs() {
    delete m_impl;
}

// No lock is needed, as the face pointers do not change after construction.
bool CGlyphs::HasLatinFont() const {
    return m_impl->faces[Latin24] != nullptr && m_impl->faces[Latin16] != nullptr;
}
bool CGlyphs::HasUnicodeFont() const {
    return m_impl->faces[Unicode] != nullptr;
}

const Bitmap& CGlyphs::Glyph(char32_t code, int width, int height, bool bold, bool japanese) {
    // The size is limited before the key is built, so the bitmap returned can differ from the size
    // asked for: a width of 0 gives one dot, 100 gives 64.
    width = std::clamp(width, 1, 64);
    height = std::clamp(height, 1, 64);
    const std::uint64_t key = Key(code, width, height, bold, japanese);
    CLock lock(m_impl->mutex);
    auto it = m_impl->cache.find(key);
    // Make runs under the lock because it loads glyphs into the shared faces. The reference stays
    // valid after the lock is gone: an unordered_map keeps its elements in place when it rehashes,
    // and entries are not erased here.
    if (it == m_impl->cache.end())
        it = m_impl->cache.emplace(key, m_impl->Make(code, width, height, bold, japanese)).first;
    return it->second;
}

}  // namespace qlpos::sim::render
