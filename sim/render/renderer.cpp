/*
 * Turns printer commands into one bitmap per receipt, handed to the sink at a cut or by Finish.
 * Feed passes bytes through the parser, which calls back with commands; Interpret then either
 * changes a setting in Style or adds Items to a pending line. FlushLine composes that line into a
 * strip, PutStrip ORs the strip into the paper and Advance moves down. Page mode sends the same
 * strips to a separate page bitmap, turned to one of four directions, until PrintPage copies the
 * page onto the paper. Settings act on items added later, so the pending line must be flushed
 * before a step that moves the place it will be drawn. The last image comes out only when Finish
 * is called.
 */
#include "sim/render/renderer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/profile/profile.h"
#include "sim/render/barcode.h"
#include "sim/render/glyphs.h"

namespace qlpos::sim::render {
namespace {

constexpr int kDefaultSpacing = 30;
constexpr int kDefaultBarHeight = 162;
constexpr int kDefaultModuleWidth = 3;
constexpr int kReadableGap = 4;  // dots between a symbol and its readable text

constexpr BYTE kLf = 0x0A;
constexpr BYTE kFf = 0x0C;
constexpr BYTE kEot = 0x04;
constexpr BYTE kCr = 0x0D;

enum class Font { A, B, C };

// What ESC @ puts back.
struct Style {
    Font font = Font::A;
    bool bold = false;
    int underline = 0;  // dots: 0, 1 or 2
    bool reverse = false;
    bool upsideDown = false;
    int hmag = 1;  // 1 to 8
    int vmag = 1;
    int justify = 0;  // 0 left, 1 centre, 2 right
    int spacing = kDefaultSpacing;
    int leftMargin = 0;
    int printWidth = 0;  // 0: up to the right edge
    int barHeight = kDefaultBarHeight;
    int moduleWidth = kDefaultModuleWidth;
    int readable = 0;     // GS H: bit 0 below, bit 1 above
    BYTE symbolType = 2;  // GS Z
};

// One item of a line: a character cell or a picture, standing on the line's bottom edge.
struct Item {
    // Moved by tabs and ESC $, so neighbouring items may have gaps between them or overlap.
    int x = 0;  // left edge from the start of the print area, before justification
    // The size on paper, magnification included: a 12 x 24 glyph at hmag 2 and vmag 2 is stored as
    // 24 x 48.
    int width = 0;
    int height = 0;
    // Borrowed from the process-wide glyph set, so a pending line may hold it for as long as it
    // likes. Null marks the item as a picture.
    const Bitmap* glyph = nullptr;  // a character, drawn hmag x vmag
    Bitmap picture;                 // or a band or symbol, drawn as it is
    int hmag = 1;
    int vmag = 1;
    int underline = 0;
    bool reverse = false;
};

// A 16-bit parameter, low byte first: 0x2C 0x01 is 300. Bytes past the end of the command read as
// 0.
int Word(const std::vector<BYTE>& b, std::size_t at) {
    return (at < b.size() ? b[at] : 0) | (at + 1 < b.size() ? b[at + 1] : 0) << 8;
}
// A parameter missing from a short command reads as 0, so the handlers need no length checks of
// their own.
BYTE ByteAt(const std::vector<BYTE>& b, std::size_t at) {
    return at < b.size() ? b[at] : 0;
}

// Packs a two-byte command into one case label: ESC @ becomes 0x1B40. These values are above 255,
// so they cannot collide with the single-byte commands in the same switch.
constexpr int Code(BYTE lead, BYTE second) {
    return lead << 8 | second;
}

}  // namespace

// Returns false with the options untouched when the path is not a readable regular file. Otherwise
// it returns true even if settings are absent; a page height, width or code page that fails its
// test leaves the caller's value in place.
bool ReadModelOptions(const std::string& path, RenderOptions* options) {
    std::u16string file(path.begin(), path.end());
    // Only asked, never opened here: opening a FIFO would wait for its writer. The profile
    // functions read the file itself only when it is a regular file of bounded size.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.c_str(), R_OK) != 0)
        return false;
    const int chars =
        static_cast<int>(GetPrivateProfileIntW(u"POSPRINTER", u"RecLineChars", 32, file.c_str()));
    // Without an explicit width the line is taken as 12 dots per character, so the default 32
    // characters give 384 dots.
    const int width = static_cast<int>(
        GetPrivateProfileIntW(u"POSPRINTER", u"RecLineWidth", chars * 12, file.c_str()));
    if (width >= 8 && width <= 4096)
        options->paperWidth = width;
    WCHAR text[512];
    GetPrivateProfileStringW(u"POSPRINTER", u"PageModeArea", u"", text, 512, file.c_str());
    std::u16string area(text);
    // Only the number straight after the first comma counts: "512,1662" gives a height of 1662. A
    // space after the comma ends the number at once and leaves the height as it was.
    const auto comma = area.find(u',');
    if (comma != std::u16string::npos) {
        int height = 0;
        // Capping at every digit keeps the next multiplication within an int, however many digits
        // there are.
        for (std::size_t i = comma + 1; i < area.size() && area[i] >= u'0' && area[i] <= u'9'; ++i)
            height = std::min(height * 10 + (area[i] - u'0'), 1000000);
        if (height > 0)
            options->pageAreaHeight = height;
    }
    // A double-byte main set decides the matter; the list is searched only when the main set is a
    // single-byte one.
    const UINT set = GetPrivateProfileIntW(u"POSPRINTER", u"CharacterSet", 437, file.c_str());
    if (IsDoubleByteCodePage(set)) {
        options->doubleByteCodePage = set;
        return true;
    }
    GetPrivateProfileStringW(u"POSPRINTER", u"CharacterSetList", u"", text, 512, file.c_str());
    std::u16string list(text);
    UINT number = 0;
    // Runs one step past the end so that the last number is tested too: in "437,932" the comma
    // tests 437 and the end of the string tests 932. The first double-byte page found wins.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] >= u'0' && list[i] <= u'9') {
            number = std::min<UINT>(number * 10 + (list[i] - u'0'), 1000000);
            continue;
        }
        if (IsDoubleByteCodePage(number)) {
            options->doubleByteCodePage = number;
            break;
        }
        number = 0;
    }
    return true;
}

// The state has three lifetimes. Style and the decoder last across cuts until ESC @ resets them;
// the paper, y and notes last until EndImage; the page and its area are set afresh by
// EnterPageMode.
struct CRenderer::Impl {
    RenderOptions options;
    ImageSink sink;
    CCommandParser parser;
    CTextDecoder decoder;
    Style style;
    std::vector<PrintedChar> chars;  // scratch for decoding

    // The image in progress: rows 0 to y are paper that has gone by.
    std::vector<std::uint8_t> paper;
    // A feed moves y without growing paper, so paper may hold fewer than y rows until the next
    // strip or EndImage fills the gap with blank ones.
    int y = 0;
    bool truncated = false;
    std::vector<Note> notes;
    std::size_t imagesDone = 0;

    std::vector<Item> line;
    // Where the next item goes, in dots from the start of the print area. FlushLine puts it back
    // to 0, so code that sets a position must do so after flushing.
    int cursor = 0;
    // The justification the line began with: the printer takes it from the setting in force
    // when the line's first item arrives, so ESC a in the middle of a line waits for the next.
    int lineJustify = 0;
    // The image in progress has had something printed, fed or noted for it (it may have been
    // dropped since, as a line by ESC @): Finish hands it to the sink even when it is blank.
    bool started = false;

    // Page mode.
    bool pageMode = false;
    // As wide as the paper and pageAreaHeight tall while in page mode, empty otherwise.
    Bitmap page;
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
    int direction = 0;
    int pageY = 0;           // vertical position in the area
    int pageBottom = 0;      // lowest edge of the areas set for this page; 0 when none
    int inkBottom = 0;       // below the lowest dot drawn on the page
    bool pageDirty = false;  // drawn on since the page last printed

    Impl(const RenderOptions& o, ImageSink s)
        : options(o), sink(std::move(s)), decoder(o.doubleByteCodePage) {
        // The order matters: the page height is limited by the image height, which must already be
        // at least 1 for that clamp to have a valid range.
        options.paperWidth = std::clamp(options.paperWidth, 8, 4096);
        options.maxImageHeight = std::clamp(options.maxImageHeight, 1, 200000);
        options.pageAreaHeight = std::clamp(options.pageAreaHeight, 1, options.maxImageHeight);
    }

    // ---- geometry

    // Width of the area a line is laid out in.
    int LineWidth() const {
        // In directions 1 and 3 text runs along the vertical side of the area, so the area's
        // height is the length of a line.
        if (pageMode)
            return direction % 2 == 0 ? areaW : areaH;
        // The margin leaves at least one column and a print width is cut to what remains: on
        // 384-dot paper with a margin of 100, a width of 400 becomes 284.
        const int room = options.paperWidth - LeftMargin();
        return style.printWidth > 0 ? std::min(style.printWidth, room) : room;
    }
    int LeftMargin() const {
        return pageMode ? 0 : std::min(style.leftMargin, options.paperWidth - 1);
    }

    // Moves the position down in whichever mode is active; zero and negative distances do nothing.
    void Advance(int dots) {
        if (dots <= 0)
            return;
        if (pageMode) {
            // The cap keeps repeated feeds from overflowing. It may lie far below the area, where
            // strips are simply not drawn.
            pageY = std::min(pageY + dots, 1 << 20);
            return;
        }
        // Filling the image exactly is not truncation; only a feed that would pass the limit sets
        // the flag.
        if (y + dots > options.maxImageHeight) {
            truncated = true;
            y = options.maxImageHeight;
        } else {
            y += dots;
        }
    }

    // ORs a strip (as wide as the paper, or as the page area's line) in at the current
    // vertical position.
    void PutStrip(const Bitmap& strip) {
        if (pageMode) {
            PutPageStrip(strip);
            return;
        }
        // At the height limit this is 0, which still marks the image truncated before returning.
        const int rows = std::min(strip.height, options.maxImageHeight - y);
        if (rows < strip.height)
            truncated = true;
        if (rows <= 0)
            return;
        const std::size_t width = static_cast<std::size_t>(options.paperWidth);
        const std::size_t need = (static_cast<std::size_t>(y) + rows) * width;
        // Rows that were only fed past since the last strip are added here as zeros, along with
        // the rows about to be drawn. Capacity at least doubles, starting from 2048 rows, but is
        // not asked to exceed the tallest image.
        if (paper.size() < need) {
            // A receipt's worth at once: growing row by row would copy the paper again and
            // again.
            if (paper.capacity() < need)
                paper.reserve(std::max(
                    need, std::min(std::max(paper.capacity() * 2, width * 2048),
                                   width * static_cast<std::size_t>(options.maxImageHeight))));
            paper.resize(need, 0);
        }
        const int columns = std::min(strip.width, options.paperWidth);
        for (int sy = 0; sy < rows; ++sy) {
            std::uint8_t* out = paper.data() + static_cast<std::size_t>(y + sy) * width;
            // Turns the strip by 180 degrees: the last row comes out first and each row is
            // mirrored, so on 384-dot paper dot 0 lands at 383. Lines still follow one another in
            // the order they arrived.
            if (style.upsideDown) {
                const std::uint8_t* in =
                    &strip.dots[static_cast<std::size_t>(strip.height - 1 - sy) *
                                static_cast<std::size_t>(strip.width)];
                for (int sx = 0; sx < columns; ++sx)
                    out[sx] |= in[strip.width - 1 - sx];
            } else {
                const std::uint8_t* in = &strip.dots[static_cast<std::size_t>(sy) *
                                                     static_cast<std::size_t>(strip.width)];
                for (int sx = 0; sx < columns; ++sx)
                    out[sx] |= in[sx];
            }
        }
    }

    // Maps strip coordinates to the page: sx runs along the text and ly across the lines.
    // Direction 0 starts at the top left; 1 starts at the bottom left and reads upwards; 2 starts
    // at the bottom right, upside down; 3 starts at the top right and reads downwards. In a 100 x
    // 200 area at the origin, direction 1 puts sx 0, ly 10 at (10, 199).
    void PutPageStrip(const Bitmap& strip) {
        const bool across = direction % 2 == 1;
        const int logicalHeight = across ? areaW : areaH;
        for (int sy = 0; sy < strip.height; ++sy) {
            const int ly = pageY + sy;
            // Later rows lie further out still, so the loop can stop rather than skip.
            if (ly >= logicalHeight)
                break;
            for (int sx = 0; sx < strip.width; ++sx) {
                if (!strip.At(sx, sy))
                    continue;
                int px = 0, py = 0;
                switch (direction) {
                    case 0:
                        px = areaX + sx;
                        py = areaY + ly;
                        break;
                    case 1:
                        px = areaX + ly;
                        py = areaY + areaH - 1 - sx;
                        break;
                    case 2:
                        px = areaX + areaW - 1 - sx;
                        py = areaY + areaH - 1 - ly;
                        break;
                    default:
                        px = areaX + areaW - 1 - ly;
                        py = areaY + sx;
                        break;
                }
                // Keeps text inside its area, and so inside the page, because SetArea keeps the
                // area within the page.
                if (px < areaX || px >= areaX + areaW || py < areaY || py >= areaY + areaH)
                    continue;
                page.Set(px, py);
                // Only dots that really land count, so clipped or blank rows do not lengthen a
                // page printed without a set area.
                inkBottom = std::max(inkBottom, py + 1);
                pageDirty = true;
            }
        }
    }

    // ---- lines

    void DrawItem(Bitmap& strip, const Item& item, int left, int top) const {
        // Clips the item to the strip on both sides. An item wholly outside gives lastX at or
        // below firstX, and the loops draw nothing.
        const int firstX = std::max(0, -left);
        const int lastX = std::min(item.width, strip.width - left);  // exclusive
        // The strip may be shorter than the line when space has run out; the rows that do not fit
        // are left off at the bottom.
        for (int iy = std::max(0, -top); iy < item.height && top + iy < strip.height; ++iy) {
            std::uint8_t* row = strip.dots.data() + static_cast<std::size_t>(top + iy) *
                                                        static_cast<std::size_t>(strip.width);
            if (item.glyph == nullptr) {
                const std::uint8_t* in =
                    &item.picture
                         .dots[static_cast<std::size_t>(iy) * static_cast<std::size_t>(item.width)];
                for (int ix = firstX; ix < lastX; ++ix)
                    row[left + ix] |= in[ix];
                continue;
            }
            // Measured in paper dots after scaling, so the underline does not thicken with
            // magnification: an item 48 dots high with underline 2 uses rows 46 and 47.
            const bool underlined = item.underline > 0 && iy >= item.height - item.underline;
            // Dividing repeats rows: at vmag 2, paper rows 0 and 1 both read glyph row 0.
            const std::uint8_t* in = &item.glyph->dots[static_cast<std::size_t>(iy / item.vmag) *
                                                       static_cast<std::size_t>(item.glyph->width)];
            if (underlined) {
                // The underline replaces the glyph in these rows. On a reversed character it stays
                // white, showing as a light line through the black cell.
                for (int ix = firstX; ix < lastX; ++ix)
                    row[left + ix] |= item.reverse ? 0 : 1;
            } else if (item.hmag == 1) {
                // Dots are stored as 0 or 1, so XOR with 1 inverts them for white-on-black
                // printing. This branch spares the division per dot for unmagnified text.
                for (int ix = firstX; ix < lastX; ++ix)
                    row[left + ix] |= in[ix] ^ (item.reverse ? 1 : 0);
            } else {
                for (int ix = firstX; ix < lastX; ++ix)
                    row[left + ix] |= in[ix / item.hmag] ^ (item.reverse ? 1 : 0);
            }
        }
    }

    // Prints the pending line, then feeds `feed` dots (the line spacing when negative), or the
    // line's height when that is more; `advance` false draws without moving.
    void FlushLine(int feed = -1, bool advance = true) {
        int height = 0;
        // The right edge of the furthest item, gaps included; justification shifts the line by
        // what is left over.
        int used = 0;
        for (const Item& item : line) {
            height = std::max(height, item.height);
            used = std::max(used, item.x + item.width);
        }
        // Rows past the end of the image or the page area are not drawn at all.
        const int room =
            pageMode ? (direction % 2 == 1 ? areaW : areaH) - pageY : options.maxImageHeight - y;
        // Zero or negative once the position has passed the end; the line is then dropped undrawn,
        // but still feeds.
        const int visible = std::min(height, room);
        if (visible < height && !pageMode)
            truncated = true;
        if (!line.empty() && visible > 0) {
            // On paper the strip spans the full width with the margin inside it, because
            // upside-down printing mirrors about the whole paper. In page mode it starts at the
            // area's edge and the margin is 0.
            const int width = pageMode ? LineWidth() : options.paperWidth;
            Bitmap strip(width, visible);
            const int lineWidth = LineWidth();
            int offset = LeftMargin();
            // With 384 dots of line and 120 used, centring shifts by 132 and right justification
            // by 264. A line that is already full is not shifted.
            if (lineJustify == 1 && used < lineWidth)
                offset += (lineWidth - used) / 2;
            else if (lineJustify == 2 && used < lineWidth)
                offset += lineWidth - used;
            for (const Item& item : line)
                DrawItem(strip, item, offset + item.x, height - item.height);
            PutStrip(strip);
        }
        if (advance) {
            int dots = feed >= 0 ? feed : style.spacing;
            // Keeps a tall line from being overprinted by the next: double-height text of 48 dots
            // feeds 48 even at a spacing of 30. An empty line feeds just what was asked.
            if (!line.empty())
                dots = std::max(dots, height);
            Advance(dots);
        }
        line.clear();
        cursor = 0;
    }

    void AddItem(Item&& item) {
        if (item.width <= 0 || item.height <= 0)
            return;
        // Wraps when the item would pass the end: 32 characters of 12 dots fill 384 exactly, and
        // the 33rd starts a new line. An empty line accepts an item of any width, which prevents
        // endless wrapping; the excess is clipped when drawn.
        if (!line.empty() && cursor + item.width > LineWidth())
            FlushLine();
        // Tested after the wrap, so a continuation line takes the justification in force now, not
        // that of the line just printed.
        if (line.empty())
            lineJustify = style.justify;
        item.x = cursor;
        cursor += item.width;
        line.push_back(std::move(item));
    }

    void AddPicture(Bitmap&& picture) {
        Item item;
        // The size is taken before the bitmap is moved away.
        item.width = picture.width;
        item.height = picture.height;
        item.picture = std::move(picture);
        AddItem(std::move(item));
    }

    // The cell of a character in the current table and font.
    void CellSize(bool wide, int* w, int* h) const {
        const BYTE table = decoder.Table();
        if (table == kDoubleByteTable) {
            const UINT codePage = decoder.CodePage();
            if (codePage == 936) {
                *w = wide ? 16 : 8;
                *h = 16;
            } else if (codePage == 949) {
                // These cells are 24 dots high in all three fonts and only the width changes: 24,
                // 18 or 16, halved to 12, 9 or 8 for narrow characters.
                const int full = style.font == Font::A ? 24 : style.font == Font::B ? 18 : 16;
                *w = wide ? full : full / 2;
                *h = 24;
            } else {
                *w = wide ? 24 : 12;
                *h = 24;
            }
            return;
        }
        // These tables use one cell size whatever font is selected.
        if (table == 40 || table == 42 || table == kArabicFormsTable || table == 50) {
            *w = 16;
            *h = 24;
            return;
        }
        switch (style.font) {
            case Font::A:
                *w = 12;
                *h = 24;
                return;
            case Font::B:
                *w = 9;
                *h = 17;
                return;
            case Font::C:
                *w = 8;
                *h = 16;
                return;
        }
    }

    void Text(std::span<const BYTE> bytes) {
        chars.clear();
        decoder.Decode(bytes, chars);
        const bool japanese = decoder.Table() == kDoubleByteTable && decoder.CodePage() == 932;
        for (const PrintedChar& c : chars) {
            int w = 12, h = 24;
            CellSize(c.wide, &w, &h);
            if (c.code == U'\t') {
                // Tab stops stand every eight cells of the current size. With 12-dot cells they
                // are 96 dots apart, so a cursor at 100 moves to 192, and one standing at 96 also
                // moves to 192.
                const int stop = 8 * w * style.hmag;
                const int next = (cursor / stop + 1) * stop;
                // A tab whose stop lies at or past the end of the line is ignored; it does not
                // wrap.
                if (next < LineWidth())
                    cursor = next;
                continue;
            }
            Item item;
            // Fetched at its unmagnified size; DrawItem does the scaling, so the glyph set need
            // not hold a copy for each magnification.
            item.glyph = &CGlyphs::Instance().Glyph(c.code, w, h, style.bold, japanese);
            item.hmag = style.hmag;
            item.vmag = style.vmag;
            item.width = w * style.hmag;
            item.height = h * style.vmag;
            item.underline = style.underline;
            item.reverse = style.reverse;
            AddItem(std::move(item));
        }
    }

    // A symbol with its readable text below or above, as one picture. It prints at once,
    // ending the line it stands in with no more feed than its height, as the printer does; the
    // line end the driver sends after it feeds the usual gap below.
    void Symbol(const SymbolRequest& request) {
        PrintSymbol(request);
        // Text already waiting on the line is printed here even when no symbol could be drawn.
        if (!line.empty())
            FlushLine(0);
    }

    void PrintSymbol(const SymbolRequest& request) {
        Bitmap symbol = DrawSymbol(request);
        if (symbol.Empty())
            return;
        // Two-dimensional symbols get no readable text, whatever GS H says.
        const bool textual = request.family != SymbolFamily::TwoDimensional;
        const bool below = textual && (style.readable & 1) != 0;
        const bool above = textual && (style.readable & 2) != 0;
        if (!below && !above) {
            AddPicture(std::move(symbol));
            return;
        }
        const std::string text = ReadableText(request);
        const int textWidth = static_cast<int>(text.size()) * 12;
        const int band = 24 + kReadableGap;
        // Wide enough for both parts, with the narrower one centred: a symbol of 100 dots under 20
        // characters (240 dots) starts at column 70. Each band adds 28 rows, 24 of text and 4 of
        // gap.
        Bitmap out(std::max(symbol.width, textWidth),
                   symbol.height + (below ? band : 0) + (above ? band : 0));
        const int symbolTop = above ? band : 0;
        const int symbolLeft = (out.width - symbol.width) / 2;
        for (int sy = 0; sy < symbol.height; ++sy) {
            const auto row = symbol.dots.begin() + static_cast<std::ptrdiff_t>(sy) * symbol.width;
            std::copy_n(row, symbol.width,
                        out.dots.begin() + static_cast<std::ptrdiff_t>(symbolTop + sy) * out.width +
                            symbolLeft);
        }
        // Readable text is drawn in the plain 12 x 24 cell, unaffected by the font, bold or
        // magnification in force.
        auto drawText = [&](int top) {
            int x = (out.width - textWidth) / 2;
            for (const char ch : text) {
                const Bitmap& glyph =
                    CGlyphs::Instance().Glyph(static_cast<BYTE>(ch), 12, 24, false, false);
                for (int gy = 0; gy < 24; ++gy) {
                    for (int gx = 0; gx < 12; ++gx) {
                        if (glyph.At(gx, gy))
                            out.Set(x + gx, top + gy);
                    }
                }
                x += 12;
            }
        };
        if (above)
            drawText(0);
        if (below)
            drawText(symbolTop + symbol.height + kReadableGap);
        AddPicture(std::move(out));
    }

    // Takes the bar settings in force now. The caller adds data as a view of the command's bytes,
    // so a request must not outlive its command.
    SymbolRequest BaseRequest(SymbolFamily family, BYTE kind) const {
        SymbolRequest request;
        request.family = family;
        request.kind = kind;
        request.moduleWidth = style.moduleWidth;
        request.height = style.barHeight;
        return request;
    }

    // Rows of r bytes, leftmost dot in the high bit, as a picture scaled by sx and sy.
    void Raster(const std::vector<BYTE>& bytes, std::size_t at, int rowBytes, int rows, int sx,
                int sy) {
        if (rowBytes <= 0 || rows <= 0)
            return;
        const std::size_t available = bytes.size() > at ? bytes.size() - at : 0;
        // Rounds up, so a last row that is only partly there is kept: 100 bytes at 48 a row make 3
        // rows, and the missing dots of the third stay blank.
        rows = static_cast<int>(std::min<std::size_t>(
            rows, (available + static_cast<std::size_t>(rowBytes) - 1) / rowBytes));
        const int width = std::min(rowBytes * 8, options.paperWidth);
        // Limits the scaled height, and so the memory taken, whatever row count the command
        // states.
        rows = std::min(rows, options.maxImageHeight / sy);
        if (rows <= 0 || width <= 0)
            return;
        Bitmap picture(width * sx, rows * sy);
        for (int r = 0; r < rows; ++r) {
            for (int x = 0; x < width; ++x) {
                // Steps by the full row length even where the picture is cut to the paper, which
                // keeps later rows aligned. Column 10 is in byte 1, found by a shift of 5.
                const std::size_t index =
                    at + static_cast<std::size_t>(r) * rowBytes + static_cast<std::size_t>(x / 8);
                if (index >= bytes.size() || !((bytes[index] >> (7 - x % 8)) & 1))
                    continue;
                for (int dy = 0; dy < sy; ++dy) {
                    for (int dx = 0; dx < sx; ++dx)
                        picture.Set(x * sx + dx, r * sy + dy);
                }
            }
        }
        AddPicture(std::move(picture));
    }

    // ---- page mode

    void EnterPageMode() {
        // Must come before pageMode is set, or the waiting line would be drawn on the page instead
        // of the paper.
        if (!line.empty())
            FlushLine();
        pageMode = true;
        page = Bitmap(options.paperWidth, options.pageAreaHeight);
        // Until ESC W sets an area, the whole page is the area.
        areaX = areaY = 0;
        areaW = options.paperWidth;
        areaH = options.pageAreaHeight;
        direction = 0;
        pageY = 0;
        pageBottom = inkBottom = 0;
        pageDirty = false;
    }

    // Throws away the page and the waiting line without printing; a caller that wants them on
    // paper calls PrintPage first.
    void LeavePageMode() {
        line.clear();
        cursor = 0;
        pageMode = false;
        page = Bitmap();
    }

    void PrintPage() {
        // Draws the waiting line on the page first, since it may extend the ink that decides the
        // height below.
        FlushLine(0, false);
        // A page with set areas prints down to their lowest edge, blank rows included; otherwise
        // it stops after the last inked row.
        const int height = pageBottom > 0 ? pageBottom : inkBottom;
        pageDirty = false;
        if (height <= 0)
            return;
        const bool saved = pageMode;
        // Switched off for a moment so that PutStrip and Advance act on the paper; left on, the
        // page would be drawn into itself.
        pageMode = false;
        Bitmap strip(options.paperWidth, 0);
        strip.height = height;
        strip.dots.assign(page.dots.begin(),
                          page.dots.begin() + static_cast<std::ptrdiff_t>(height) * page.width);
        const bool flip = style.upsideDown;
        // The page is copied upright: ESC { turns lines printed straight to paper, not pages.
        style.upsideDown = false;
        PutStrip(strip);
        style.upsideDown = flip;
        Advance(height);
        // The page contents and area are kept, so a repeated ESC FF prints the same page again.
        pageMode = saved;
    }

    void SetArea(int x, int yy, int w, int h) {
        // The waiting line belongs to the old area and must be drawn before the area moves.
        FlushLine(0, false);
        // The origin is limited first, which leaves at least one dot for each size: on 576-dot
        // paper, x 500 with width 200 becomes 76 wide.
        areaX = std::min(x, options.paperWidth - 1);
        areaY = std::min(yy, options.pageAreaHeight - 1);
        areaW = std::clamp(w, 1, options.paperWidth - areaX);
        areaH = std::clamp(h, 1, options.pageAreaHeight - areaY);
        // Only grows, so a later, higher area does not cut off one set lower down.
        pageBottom = std::max(pageBottom, areaY + areaH);
        pageY = 0;
    }

    // ---- images

    void AddNote(std::string text) { notes.push_back({y, std::move(text)}); }

    void EndImage(bool cut, bool partial) {
        RenderedImage image;
        image.paper.width = options.paperWidth;
        image.paper.height = y;
        // Makes the dots match the height exactly, adding blank rows for feeds that nothing was
        // drawn after.
        paper.resize(static_cast<std::size_t>(y) * static_cast<std::size_t>(options.paperWidth), 0);
        image.paper.dots = std::move(paper);
        image.notes = std::move(notes);
        image.cut = cut;
        image.partialCut = partial;
        image.truncated = truncated;
        // The moved-from members are given definite empty values, ready for the next image. Style
        // is left alone, so settings carry over a cut.
        paper = {};
        notes = {};
        y = 0;
        truncated = false;
        started = false;
        ++imagesDone;
        // Called last, when the state is already reset and the image counted. Without a sink the
        // image is discarded, though still counted.
        if (sink)
            sink(std::move(image));
    }

    void Reset() {
        style = Style{};
        decoder.Reset();
        // The waiting line is dropped, not printed. Paper already printed and the notes stay with
        // the image in progress.
        line.clear();
        cursor = 0;
        if (pageMode)
            LeavePageMode();
    }

    // ---- commands

    void Render(const Command& command) {
        Interpret(command);
        started = started || y > 0 || !notes.empty() || !line.empty() || pageDirty;
    }

    void Interpret(const Command& command) {
        // Commands without a form are ignored unless they are plain text.
        if (command.form == nullptr) {
            if (command.name == "text")
                Text(command.bytes);
            return;
        }
        const std::vector<BYTE>& b = command.bytes;
        const CommandForm& form = *command.form;
        const bool single = form.lead != kEsc && form.lead != kGs;
        switch (single ? form.lead : Code(form.lead, form.second)) {
            case kLf:
                // On an empty line this still feeds the line spacing, which is how blank lines
                // arise.
                FlushLine();
                break;
            // Ignored, so CR LF feeds one line and a lone CR does not print.
            case kCr:
                break;
            case kFf:
                if (pageMode) {
                    PrintPage();
                    LeavePageMode();
                }
                break;
            case kEot:
                AddNote("card reader disarmed");
                break;
            case Code(kEsc, 0x0C):
                if (pageMode)
                    PrintPage();
                break;
            case Code(kEsc, '!'): {
                const BYTE n = ByteAt(b, 2);
                // One byte sets every attribute here, and clear bits switch theirs off. 0x30 gives
                // font A at double width and height without bold or underline, replacing any size
                // set by GS !.
                style.font = (n & 1) ? Font::B : (n & 2) ? Font::C : Font::A;
                style.bold = (n & 0x08) != 0;
                style.vmag = (n & 0x10) ? 2 : 1;
                style.hmag = (n & 0x20) ? 2 : 1;
                style.underline = (n & 0x80) ? 1 : 0;
                break;
            }
            case Code(kEsc, '$'):
                // Positions past the line are ignored. Moving back is allowed, and the new items
                // then print over the old ones.
                if (Word(b, 2) < LineWidth())
                    cursor = Word(b, 2);
                break;
            case Code(kEsc, '-'): {
                const BYTE n = ByteAt(b, 2);
                // The number may come as a binary value or as an ASCII digit; anything else turns
                // underlining off.
                style.underline = n == 1 || n == '1' ? 1 : n == 2 || n == '2' ? 2 : 0;
                break;
            }
            case Code(kEsc, '2'):
                style.spacing = kDefaultSpacing;
                break;
            case Code(kEsc, '3'):
                style.spacing = ByteAt(b, 2);
                break;
            case Code(kEsc, '@'):
                Reset();
                break;
            case Code(kEsc, 'E'):
                style.bold = (ByteAt(b, 2) & 1) != 0;
                break;
            case Code(kEsc, 'J'):
                FlushLine(ByteAt(b, 2));
                break;
            case Code(kEsc, 'L'):
                // Ignored when already in page mode, so a second ESC L does not wipe the page.
                if (!pageMode)
                    EnterPageMode();
                break;
            case Code(kEsc, 'M'):
                AddNote(std::string("card reader armed, mode ") +
                        static_cast<char>(ByteAt(b, 2) >= 0x20 && ByteAt(b, 2) < 0x7F ? ByteAt(b, 2)
                                                                                      : '?'));
                break;
            case Code(kEsc, 'O'):
                if (pageMode) {
                    // Draws the waiting line at its old place. It has to precede the new cursor,
                    // which FlushLine would reset to 0.
                    FlushLine(0, false);
                    cursor = std::min(Word(b, 2), LineWidth());
                    pageY = Word(b, 4);
                }
                break;
            case Code(kEsc, 'S'):
                if (pageMode) {
                    // Flushed before the test, because the waiting line itself may be what marks
                    // the page as drawn on. A page printed earlier and not touched since is not
                    // printed again.
                    FlushLine(0, false);
                    if (pageDirty)
                        PrintPage();
                    LeavePageMode();
                }
                break;
            case Code(kEsc, 'T'):
                if (pageMode) {
                    // The waiting line is drawn in the direction it was laid out for before that
                    // changes.
                    FlushLine(0, false);
                    direction = ByteAt(b, 2) & 3;
                    pageY = 0;
                }
                break;
            case Code(kEsc, 'W'):
                if (pageMode)
                    SetArea(Word(b, 2), Word(b, 4), Word(b, 6), Word(b, 8));
                break;
            case Code(kEsc, 'X'):
                Raster(b, 5, ByteAt(b, 3), ByteAt(b, 4), 1, 1);
                break;
            case Code(kEsc, 'Z'): {
                SymbolRequest request = BaseRequest(SymbolFamily::TwoDimensional, style.symbolType);
                request.p1 = ByteAt(b, 2);
                request.p2 = ByteAt(b, 3);
                request.p3 = ByteAt(b, 4);
                // The stated length is cut to the bytes that arrived, and the start is limited to
                // the command's size because a span may not begin past its end.
                const std::size_t n =
                    std::min<std::size_t>(Word(b, 5), b.size() > 7 ? b.size() - 7 : 0);
                request.data = std::span(b).subspan(std::min<std::size_t>(7, b.size()), n);
                Symbol(request);
                break;
            }
            case Code(kEsc, 'a'):
                // The mask accepts binary 0 to 2 and the digits '0' to '2' alike; 3 is treated as
                // left.
                style.justify = ByteAt(b, 2) & 3;
                if (style.justify == 3)
                    style.justify = 0;
                break;
            case Code(kEsc, 'd'):
                // One feed of n spacings: 3 at the default spacing is 90 dots. A waiting line is
                // part of that feed and does not add to it.
                FlushLine(ByteAt(b, 2) * style.spacing);
                break;
            case Code(kEsc, 'p'):
                // The pulse time comes in units of 2 ms, so a value of 25 is noted as 50 ms.
                AddNote("drawer kick: pin " + std::to_string((ByteAt(b, 2) & 1) ? 5 : 2) + ", " +
                        std::to_string(ByteAt(b, 3) * 2) + " ms");
                break;
            case Code(kEsc, 't'):
                decoder.SelectTable(ByteAt(b, 2));
                break;
            case Code(kEsc, 'y'):
                // Printed first so that the note carries the position after the line.
                FlushLine(0);
                AddNote("fed to the mark");
                break;
            case Code(kEsc, '{'):
                style.upsideDown = (ByteAt(b, 2) & 1) != 0;
                break;
            case Code(kGs, '!'): {
                const BYTE n = ByteAt(b, 2);
                // Width in the low nibble, height in the high one.
                style.hmag = (n & 7) + 1;
                style.vmag = ((n >> 4) & 7) + 1;
                break;
            }
            case Code(kGs, '1'): {
                SymbolRequest request = BaseRequest(SymbolFamily::DataBar, ByteAt(b, 2));
                request.segments = ByteAt(b, 3);
                std::size_t end = b.size();
                // A closing zero byte only ends the data and is not part of the symbol.
                if (end > 4 && b[end - 1] == 0)
                    --end;
                request.data =
                    std::span(b).subspan(std::min<std::size_t>(4, b.size()), end > 4 ? end - 4 : 0);
                Symbol(request);
                break;
            }
            case Code(kGs, 'B'):
                style.reverse = (ByteAt(b, 2) & 1) != 0;
                break;
            case Code(kGs, 'H'):
                style.readable = ByteAt(b, 2) & 3;
                break;
            case Code(kGs, 'L'):
                style.leftMargin = Word(b, 2);
                break;
            case Code(kGs, 'V'):
                // A cut is ignored in page mode; the page must be printed or left first.
                if (pageMode)
                    break;
                if (!line.empty())
                    FlushLine();
                // These two modes feed n dots before cutting, so the feed belongs to the image
                // being ended.
                if (ByteAt(b, 2) == 65 || ByteAt(b, 2) == 66)
                    Advance(ByteAt(b, 3));
                {
                    const BYTE m = ByteAt(b, 2);
                    EndImage(true, m == 1 || m == 49 || m == 66);
                }
                break;
            case Code(kGs, 'W'):
                style.printWidth = Word(b, 2);
                break;
            case Code(kGs, 'Z'):
                style.symbolType = ByteAt(b, 2);
                break;
            case Code(kGs, 'h'):
                // Zero keeps the previous height, as it does for the module width in GS w.
                if (ByteAt(b, 2) > 0)
                    style.barHeight = ByteAt(b, 2);
                break;
            case Code(kGs, 'k'): {
                const BYTE m = ByteAt(b, 2);
                SymbolRequest request = BaseRequest(SymbolFamily::Linear, m);
                // Two layouts share this command: kinds 0 to 6 run to a closing zero byte from
                // offset 3, while higher kinds give a length at offset 3 and their data from
                // offset 4.
                if (m <= 6) {
                    std::size_t end = b.size();
                    if (end > 3 && b[end - 1] == 0)
                        --end;
                    request.data = std::span(b).subspan(std::min<std::size_t>(3, b.size()),
                                                        end > 3 ? end - 3 : 0);
                } else {
                    const std::size_t n =
                        std::min<std::size_t>(ByteAt(b, 3), b.size() > 4 ? b.size() - 4 : 0);
                    request.data = std::span(b).subspan(std::min<std::size_t>(4, b.size()), n);
                }
                Symbol(request);
                break;
            }
            case Code(kGs, 'v'): {
                const BYTE m = ByteAt(b, 3);
                // Bit 0 of the mode doubles the width and bit 1 the height, so '0' to '3' work as
                // well as 0 to 3.
                Raster(b, 8, Word(b, 4), Word(b, 6), (m & 1) ? 2 : 1, (m & 2) ? 2 : 1);
                break;
            }
            case Code(kGs, 'w'):
                if (ByteAt(b, 2) > 0)
                    style.moduleWidth = std::min<int>(ByteAt(b, 2), 8);
                break;
            default:
                break;
        }
    }
};

CRenderer::CRenderer(const RenderOptions& options, ImageSink sink)
    : m_impl(new Impl(options, std::move(sink))) {}

CRenderer::~CRenderer() {
    delete m_impl;
}

void CRenderer::Render(const Command& command) {
    m_impl->Render(command);
}

void CRenderer::Feed(std::span<const BYTE> bytes) {
    m_impl->parser.Feed(bytes, [this](Command&& command) { m_impl->Render(command); });
}

// The parser goes first, as what it still holds may add to the line. The waiting line is printed
// next; in page mode it goes to the page, which is then dropped if it was not printed. Finally an
// image is ended if anything was begun, marked as not cut.
void CRenderer::Finish() {
    m_impl->parser.Flush([this](Command&& command) { m_impl->Render(command); });
    if (!m_impl->line.empty())
        m_impl->FlushLine();
    if (m_impl->pageMode)
        m_impl->LeavePageMode();
    if (m_impl->started || m_impl->y > 0 || !m_impl->notes.empty())
        m_impl->EndImage(false, false);
}

std::size_t CRenderer::ImagesDone() const {
    return m_impl->imagesDone;
}

bool CRenderer::ImageStarted() const {
    return m_impl->started;
}

std::vector<RenderedImage> RenderStream(std::span<const BYTE> bytes, const RenderOptions& options) {
    std::vector<RenderedImage> images;
    // The sink runs inside Feed and Finish, so the captured list is complete, and no longer
    // referred to, once Finish returns.
    CRenderer renderer(options, [&](RenderedImage&& image) { images.push_back(std::move(image)); });
    renderer.Feed(bytes);
    renderer.Finish();
    return images;
}

}  // namespace qlpos::sim::render
