// Feeds arbitrary bytes to the renderer, as the virtual printer would pass them on. Besides not
// crashing: no image grows past its bound, every image is as wide as the paper, and the notes
// stay within the image. The first input byte picks the paper width and the double-byte table,
// so both print widths and every table get their share.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sim/render/renderer.h"
#include "sim/render/sheet.h"

namespace {

// Smaller than the real bounds, so inputs reach them quickly and an execution stays cheap: the
// paper is a byte per dot, and filling it was most of an execution's time. The paper's height
// keeps even the wide paper under 128 KiB, the largest block the address sanitizer recycles;
// a larger one is mapped and unmapped at every execution (400 rows ran at 40 % of the speed).
constexpr int kMaxHeight = 208;
constexpr int kPageAreaHeight = 160;
constexpr UINT kDoubleByte[] = {932, 936, 949, 950, 54936};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    qlpos::sim::render::RenderOptions options;
    options.paperWidth = (data[0] & 1) ? 576 : 384;
    options.doubleByteCodePage = kDoubleByte[(data[0] >> 1) % 5];
    options.pageAreaHeight = kPageAreaHeight;
    options.maxImageHeight = kMaxHeight;
    std::size_t images = 0;
    qlpos::sim::render::CRenderer renderer(options, [&](qlpos::sim::render::RenderedImage&& image) {
        if (image.paper.width != options.paperWidth || image.paper.height > kMaxHeight ||
            image.paper.dots.size() !=
                static_cast<std::size_t>(image.paper.width) * image.paper.height)
            std::abort();
        for (const auto& note : image.notes) {
            if (note.y < 0 || note.y > image.paper.height)
                std::abort();
        }
        // The sheet of the first image, for one input in sixteen, so its drawing runs too
        // without costing every execution a second, larger picture.
        if (++images == 1 && (data[0] & 0xF0) == 0)
            (void)qlpos::sim::render::ComposeSheet(image);
    });
    renderer.Feed(std::span(data + 1, size - 1));
    renderer.Finish();
    return 0;
}
