// Helpers for the renderer's tests: streams built from hexadecimal and text, the first image of
// a stream, and the box around an image's black dots.
#pragma once

#include <string_view>
#include <vector>

#include "sim/render/renderer.h"
#include "tests/support/hex.h"

namespace qlpos::sim::render::test {

using qlpos::test::Hex;

// Pieces of a stream: hexadecimal command bytes, or text as it is ("t:...").
std::vector<BYTE> Stream(std::initializer_list<std::string_view> pieces);

// The images of a stream on a paper of the given width.
std::vector<RenderedImage> Render(const std::vector<BYTE>& stream, int paperWidth = 576);

// The box around the black dots of rows [top, bottom) (all rows by default); empty when none.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    bool Empty() const { return right < left; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    bool operator==(const Box&) const = default;
};
Box BlackBox(const Bitmap& bitmap, int top = 0, int bottom = -1);

}  // namespace qlpos::sim::render::test
