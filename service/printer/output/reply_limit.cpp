// The status reply limit of a transmission from its size, lines and raster rows.
#include "service/printer/output/reply_limit.h"

#include <algorithm>

#include "service/printer/output/output_engine.h"

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kLf = 0x0A;
constexpr std::uint64_t kLongest = 0x7FFFFFFF;

}  // namespace

JobWork MeasureJob(const BYTE* data, std::size_t count) {
    JobWork work;
    work.bytes = count;
    for (std::size_t i = 0; i < count; ++i) {
        // ESC X 4 bytesPerRow rows: the band's rows follow and are skipped, so that their bytes
        // do not count as line feeds.
        if (data[i] == kEsc && i + 4 < count && data[i + 1] == 'X' && data[i + 2] == '4') {
            const std::size_t perRow = data[i + 3];
            const std::size_t rows = data[i + 4];
            work.rasterRows += rows;
            i += 4 + perRow * rows;
        } else if (data[i] == kLf) {
            ++work.lines;
        }
    }
    return work;
}

DWORD SerialBytesPerSecond(WStringView baudRate) {
    std::uint64_t baud = 0;
    for (const char16_t c : baudRate) {
        if (c < u'0' || c > u'9')
            return 0;
        baud = std::min<std::uint64_t>(baud * 10 + (c - u'0'), kLongest);
    }
    return static_cast<DWORD>(baud / 11);
}

DWORD ReplyLimitFor(const JobWork& work, DWORD linkBytesPerSecond, DWORD baseMs) {
    const std::uint64_t link = linkBytesPerSecond ? linkBytesPerSecond : kStreamLinkBytesPerSecond;
    const std::uint64_t extraMs = work.bytes * 1000 / link + work.lines * 1000 / kLinesPerSecond +
                                  work.rasterRows * 1000 / kRasterRowsPerSecond;
    const std::uint64_t scaled =
        std::min(extraMs, kLongest) * baseMs / COutputEngine::kStatusReplyLimitMs;
    return static_cast<DWORD>(std::min<std::uint64_t>(baseMs + scaled, kLongest));
}
