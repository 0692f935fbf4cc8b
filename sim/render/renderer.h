// CRenderer: interprets the printer's command stream as the printer does and draws the paper.
//
// What it draws (dots of the model's print width; 1 = black):
// - Text in the selected code table (CTextDecoder) with the printer's fonts: font A 12x24,
//   font B 9x17, font C 8x16 (ESC ! 0, 1, 2); 16x24 cells for the tables of the 16-dot group
//   (40, 42, 43, 50); double-byte characters 24x24 with 12x24 single bytes (932, 950, 54936),
//   16x16 with 8x16 (936), or 24, 18 or 16 dots wide by font for 949. Character size
//   (GS ! and ESC !), bold (ESC E), underline of 1 or 2 dots (ESC -), reverse (GS B),
//   upside-down lines (ESC {), justification (ESC a), absolute position (ESC $), tabs every
//   eight characters, left margin (GS L) and print width (GS W). A line keeps the
//   justification in force when its first item arrives: ESC a sent in the middle of a line
//   applies from the next one.
// - A line is what comes between line ends: its items (characters, raster bands, barcodes)
//   stand on a common bottom edge; LF prints it and feeds the line spacing (ESC 3 / ESC 2),
//   or the line's height when that is more. A line longer than the print width wraps.
// - Raster bands (ESC X r n, GS v 0) as items of the line; barcodes (GS k, GS 1, GS Z +
//   ESC Z, with GS h, GS w and the readable text of GS H) print at once, ending their line.
// - Page mode: ESC L enters; ESC W sets the print area, ESC T its direction (0 left to
//   right, 1 bottom to top, 2 right to left upside down, 3 top to bottom; '0'-'3' too), ESC O
//   the position within it. ESC FF prints the page and keeps it; FF prints it and leaves page
//   mode; ESC S leaves page mode, printing first what was drawn since the last print (so a
//   sideways block ending in ESC S prints, and a page already printed by ESC FF is dropped).
//   A printed page is as tall as the lowest print area set for it, or, with none set, as its
//   lowest drawn dot.
// - Feeds (ESC d, ESC J), cuts (GS V: the image ends there and the next one starts), mark
//   feed (ESC z ESC y), the drawer kick (ESC p) and the card reader's arm and disarm (ESC M,
//   04) as notes beside the paper at the height where they happened.
// - ESC @ resets the printer's settings.
//
// Bounds: one image holds at most RenderOptions::maxImageHeight rows; what a stream prints
// beyond that is dropped (the top is kept and the image says it was cut short).
//
// Not thread-safe: one renderer belongs to one caller.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sim/command_parser.h"
#include "sim/render/bitmap.h"
#include "sim/render/code_table.h"

namespace qlpos::sim::render {

struct RenderOptions {
    int paperWidth = 576;           // dots a line (384 or 576 on this family), 8 to 4096
    int pageAreaHeight = 2400;      // the tallest page-mode area
    UINT doubleByteCodePage = 932;  // what table 255 is on this model
    int maxImageHeight = 200000;    // rows of one image, about 25 m of paper
};

// The settings of a model file: its RecLineWidth (or RecLineChars x 12), PageModeArea height
// and, when its CharacterSet or CharacterSetList names a double-byte code page, the first one.
// A missing file or key gives the defaults above. False when the file does not exist.
bool ReadModelOptions(const std::string& path, RenderOptions* options);

struct Note {
    int y;             // paper row where it happened
    std::string text;  // e.g. "drawer kick: pin 2, 100 ms"
};

struct RenderedImage {
    Bitmap paper;             // paperWidth wide
    std::vector<Note> notes;  // in order of y
    bool cut = false;         // ends in a cut (else the stream ended)
    bool partialCut = false;
    bool truncated = false;  // the stream printed more than maxImageHeight rows
};

class CRenderer {
  public:
    using ImageSink = std::function<void(RenderedImage&&)>;

    CRenderer(const RenderOptions& options, ImageSink sink);
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // One command as CCommandParser cut it.
    void Render(const Command& command);
    // Raw bytes, cut by a parser of the renderer's own.
    void Feed(std::span<const BYTE> bytes);
    // Ends the stream: a pending line prints, and the image in progress goes to the sink when
    // it was started (ImageStarted).
    void Finish();

    // Images handed to the sink so far; the image in progress is number ImagesDone() + 1.
    std::size_t ImagesDone() const;
    // True once something was printed, fed or noted for the image in progress: from then on
    // it reaches the sink, at the next cut or at Finish. Settings and status requests alone
    // do not start an image, so a stream that ends with them after a cut leaves no blank one.
    bool ImageStarted() const;

  private:
    struct Impl;
    Impl* m_impl;
};

// Renders a whole stream; the images in order.
std::vector<RenderedImage> RenderStream(std::span<const BYTE> bytes, const RenderOptions& options);

}  // namespace qlpos::sim::render
