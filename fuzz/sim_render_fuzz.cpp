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

// Smaller than the real bounds, so inputs reach them quickly and an execution stays cheap.
constexpr int kMaxHeight = 1000;
constexpr int kPageAreaHeight = 320;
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
        // The sheet of the first image, for one input in four, so its drawing runs too.
        if (++images == 1 && (data[0] & 0x30) == 0)
            (void)qlpos::sim::render::ComposeSheet(image);
    });
    renderer.Feed(std::span(data + 1, size - 1));
    renderer.Finish();
    return 0;
}
