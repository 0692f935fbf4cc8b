// A one-bit picture, one byte per dot (1 = black), row by row: what glyphs, symbols and bands
// are drawn into before they go on the paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qlpos::sim::render {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dots;

    Bitmap() = default;
    Bitmap(int w, int h)
        : width(w), height(h), dots(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint8_t At(int x, int y) const {
        return dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
    void Set(int x, int y, std::uint8_t on = 1) {
        dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] = on;
    }
};

}  // namespace qlpos::sim::render
