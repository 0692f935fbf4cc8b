// A rendered image as a person sees it: the paper (printable width plus a blank margin each
// side) on a grey background, black dots slightly soft as thermal paper shows them, a dashed
// line where the paper was cut, and the notes (drawer kicks, the card reader, mark feeds) in a
// grey strip to the right at the height where they happened (each below the one before when
// they crowd; the sheet grows to hold them all). Written and read as 8-bit greyscale PNG
// through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/render/renderer.h"

namespace qlpos::sim::render {

constexpr int kSheetBorder = 8;   // grey around the paper
constexpr int kPaperMargin = 16;  // blank paper each side of the printable width
constexpr int kPaperTop = 16;     // blank paper above the first printed row
constexpr int kNoteWidth = 240;   // the strip of notes
constexpr std::uint8_t kPaperGrey = 0xFB;
constexpr std::uint8_t kDotGrey = 0x18;

struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;  // row by row, 0 black to 255 white
    std::uint8_t At(int x, int y) const {
        return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
};

// Printed dot (x, y) of the image is at (PaperLeft() + x, kPaperTop + y) on its sheet.
constexpr int PaperLeft() {
    return kSheetBorder + kPaperMargin;
}

Sheet ComposeSheet(const RenderedImage& image);

// False with *error saying why when the file cannot be written or read.
bool WritePng(const Sheet& sheet, const std::string& path, std::string* error);
bool ReadPng(const std::string& path, Sheet* sheet, std::string* error);

}  // namespace qlpos::sim::render
