/*
 * Turns readable pieces into a printer stream, runs it through the renderer and measures the black
 * dots that come out. A test usually builds its bytes with Stream, passes them to Render and gives
 * an image's paper to BlackBox, then compares boxes.
 */
#include "tests/sim/render/render_test_support.h"

#include <algorithm>

namespace qlpos::sim::render::test {

std::vector<BYTE> Stream(std::initializer_list<std::string_view> pieces) {
    std::vector<BYTE> bytes;
    for (const std::string_view piece : pieces) {
        if (piece.substr(0, 2) == "t:") {
            bytes.insert(bytes.end(), piece.begin() + 2, piece.end());
        } else {
            const std::vector<BYTE> hex = Hex(piece);
            bytes.insert(bytes.end(), hex.begin(), hex.end());
        }
    }
    return bytes;
}

std::vector<RenderedImage> Render(const std::vector<BYTE>& stream, int paperWidth) {
    RenderOptions options;
    options.paperWidth = paperWidth;
    return RenderStream(stream, options);
}

Box BlackBox(const Bitmap& bitmap, int top, int bottom) {
    if (bottom < 0 || bottom > bitmap.height)
        bottom = bitmap.height;
    // Starts inside out, so the first black dot sets all four edges and a blank bitmap leaves
    // right below left. That case returns a plain Box{}, which compares equal whatever the
    // bitmap's size.
    Box box{bitmap.width, bitmap.height, -1, -1};
    for (int y = std::max(top, 0); y < bottom; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (!bitmap.At(x, y))
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box.Empty() ? Box{} : box;
}

}  // namespace qlpos::sim::render::test
