#include "sim/render/sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "sim/render/glyphs.h"

namespace qlpos::sim::render {
namespace {

constexpr std::uint8_t kBackground = 0xC8;
constexpr std::uint8_t kNoteBackground = 0xE4;
constexpr std::uint8_t kNoteInk = 0x30;
constexpr std::uint8_t kCutInk = 0x70;
constexpr int kBottom = 24;  // blank paper below the last row before the cut or tear

// Lets a unique_ptr own the FILE. It is not called for a null pointer, so a failed fopen needs no
// special case.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Paints the half-open rectangle from (x0, y0) up to but not including (x1, y1), clipped to the
// sheet. Rows outside are skipped, but x0 must not lie past x1 or past the right edge, because
// std::fill needs its start no later than its end.
void Fill(Sheet& sheet, int x0, int y0, int x1, int y1, std::uint8_t value) {
    for (int y = std::max(y0, 0); y < std::min(y1, sheet.height); ++y) {
        std::fill(
            sheet.grey.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width + std::max(x0, 0),
            sheet.grey.begin() + static_cast<std::ptrdiff_t>(y) * sheet.width +
                std::min(x1, sheet.width),
            value);
    }
}

// Draws one line of 8x16 glyphs with (x, y) as the top left corner. Only inked dots are written,
// so what lies behind shows through; dots off the sheet are skipped and nothing wraps.
void Text(Sheet& sheet, int x, int y, const std::string& text, std::uint8_t ink) {
    for (const char ch : text) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        const Bitmap& glyph = CGlyphs::Instance().Glyph(static_cast<BYTE>(ch), 8, 16, false, false);
        for (int gy = 0; gy < glyph.height; ++gy) {
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int sx = x + gx, sy = y + gy;
                if (glyph.At(gx, gy) && sx >= 0 && sx < sheet.width && sy >= 0 && sy < sheet.height)
                    sheet.grey[static_cast<std::size_t>(sy) * sheet.width + sx] = ink;
            }
        }
        x += 8;
    }
}

// A line of text in the strip of notes, at its row on the sheet.
struct Label {
    int y;
    std::string text;
    bool marked;  // a note, with a tick pointing at the paper
};

constexpr int kLabelHeight = 16;

// The notes at the rows where they happened, then the sheet's own remarks at the paper's end;
// each goes below the one before when they would overlap.
std::vector<Label> LayOutLabels(const RenderedImage& image, int top, int end) {
    std::vector<Label> labels;
    int lastBottom = 0;
    auto add = [&](int y, std::string text, bool marked) {
        y = std::max(y, lastBottom);
        labels.push_back({y, std::move(text), marked});
        lastBottom = y + kLabelHeight;
    };
    for (const Note& note : image.notes)
        add(top + kPaperTop + note.y, note.text.substr(0, (kNoteWidth - 8) / 8), true);
    if (image.truncated)
        add(std::max(0, end - 24), "- stream cut short here", false);
    if (image.cut)
        add(end - 8, image.partialCut ? "- partial cut" : "- cut", false);
    return labels;
}

}  // namespace

Sheet ComposeSheet(const RenderedImage& image) {
    const Bitmap& paper = image.paper;
    const int paperWidth = paper.width + 2 * kPaperMargin;
    const int paperHeight = kPaperTop + paper.height + kBottom;
    const int top = 0;  // the paper runs off the top edge, as it comes out of the printer
    const int end = top + paperHeight;
    const std::vector<Label> labels = LayOutLabels(image, top, end);
    Sheet sheet;
    sheet.width = kSheetBorder + paperWidth + kSheetBorder + kNoteWidth;
    // Notes stack downwards when they crowd: on a short paper they may reach past its end, and
    // the sheet grows to keep them whole.
    sheet.height = kSheetBorder + paperHeight + kSheetBorder;
    if (!labels.empty())
        sheet.height = std::max(sheet.height, labels.back().y + kLabelHeight + kSheetBorder);
    sheet.grey.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kBackground);
    const int left = kSheetBorder;
    Fill(sheet, left, top, left + paperWidth, top + paperHeight + kSheetBorder, kPaperGrey);
    const int noteLeft = left + paperWidth + kSheetBorder;
    Fill(sheet, noteLeft, 0, sheet.width, sheet.height, kNoteBackground);

    for (int y = 0; y < paper.height; ++y) {
        const std::uint8_t* row = paper.dots.data() + static_cast<std::size_t>(y) * paper.width;
        std::uint8_t* out = sheet.grey.data() +
                            static_cast<std::size_t>(top + kPaperTop + y) * sheet.width +
                            PaperLeft();
        for (int x = 0; x < paper.width; ++x) {
            if (row[x])
                out[x] = kDotGrey;
        }
    }

    if (image.cut) {
        // A dashed line across the paper where the cutter went; a partial cut leaves a bridge.
        for (int x = left; x < left + paperWidth; ++x) {
            const bool bridge = image.partialCut && std::abs(x - (left + paperWidth / 2)) < 12;
            if ((x - left) % 12 < 7 && !bridge)
                Fill(sheet, x, end - 1, x + 1, end + 1, kCutInk);
        }
        Fill(sheet, left, end + 1, left + paperWidth, sheet.height, kBackground);
    } else {
        // The paper goes on: a torn edge.
        for (int x = left; x < left + paperWidth; ++x) {
            const int jag = (x * 7) % 5;
            Fill(sheet, x, end + kSheetBorder - jag, x + 1, sheet.height, kBackground);
        }
    }
    for (const Label& label : labels) {
        if (label.marked)
            Fill(sheet, noteLeft, label.y + 7, noteLeft + 6, label.y + 9, kNoteInk);
        Text(sheet, noteLeft + 8, label.y, label.text, kNoteInk);
    }
    return sheet;
}

namespace {

// Free of C++ objects on purpose: libpng reports its errors by longjmp.
bool EncodePng(FILE* file, const std::uint8_t* grey, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below comes back here with a nonzero value. Neither pointer
    // changes after this point, so both are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Paper is mostly runs of one grey: a fast level with run-length matching packs it as well
    // as the slow default, in a fraction of the time.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3 /* Z_RLE */);
    // Unfiltered rows keep their runs of equal bytes, which the run-length strategy depends on.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, grey + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// On failure *error is set, so error must not be null.
bool WritePng(const Sheet& sheet, const std::string& path, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    // The flush brings out errors in bytes still buffered by stdio; the closer ignores what fclose
    // returns.
    if (!file || !EncodePng(file.get(), sheet.grey.data(), sheet.width, sheet.height) ||
        std::fflush(file.get()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Takes colour or other depths too, since libpng converts to the format asked for. When the pixels
// fail to decode, *sheet has already been given the new size.
bool ReadPng(const std::string& path, Sheet* sheet, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = "cannot read " + path + ": " + image.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE is used, as the size depends on the format: here one byte
    // a pixel, so width times height.
    image.format = PNG_FORMAT_GRAY;
    sheet->width = static_cast<int>(image.width);
    sheet->height = static_cast<int>(image.height);
    sheet->grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, sheet->grey.data(), 0, nullptr)) {
        *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace qlpos::sim::render
