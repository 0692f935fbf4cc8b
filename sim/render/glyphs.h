// Character glyphs for the renderer, drawn with FreeType from Debian's fonts: Terminus (the
// 12x24 and 8x16 Latin, Greek and Cyrillic cells of a receipt printer's ROM fonts) and GNU
// Unifont (Arabic presentation forms, Hebrew, Thai, CJK and everything else), both bitmap fonts
// as a thermal printer's are. A glyph is drawn in its font's own cell and fitted to the cell
// the printer asks for (dropping or repeating whole dots, no smoothing).
//
// A font file that is missing leaves its characters to the next font; a character no font has
// is drawn as an empty box, so rendering never fails for want of a font.
//
// One process-wide set, created on first use; Glyph may be called from any thread.
#pragma once

#include "sim/render/bitmap.h"

namespace qlpos::sim::render {

class CGlyphs {
  public:
    static CGlyphs& Instance();

    // The glyph of code in a cell of the given size (at most 64 x 64 dots). bold: the font's
    // bold face where it has one, else the glyph overstruck one dot to the right. japanese:
    // prefer the Japanese forms of the Han characters. The reference stays valid for the
    // life of the process.
    const Bitmap& Glyph(char32_t code, int width, int height, bool bold, bool japanese);

    // Whether each kind of font was found (for tests and the tool's diagnostics).
    bool HasLatinFont() const;
    bool HasUnicodeFont() const;

    ~CGlyphs();
    CGlyphs(const CGlyphs&) = delete;
    CGlyphs& operator=(const CGlyphs&) = delete;

  private:
    CGlyphs();
    struct Impl;
    Impl* m_impl;
};

}  // namespace qlpos::sim::render
