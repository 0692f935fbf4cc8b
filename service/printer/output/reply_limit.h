// How long the printer may take to answer the status request that follows a transmission: the
// time its bytes need on the link and its lines and raster rows need on the paper, on top of
// the base limit (5000 ms), so that a long or graphic job is not taken for a dead printer while
// it still prints.
//
// The figures are deliberately slow, so that the estimate errs on the long side:
// - the link: a serial port's baud rate at 11 bits a byte (start, 8 data bits, parity, stop);
//   USB and TCP/IP at kStreamLinkBytesPerSecond, slower than any printer's interface takes data;
// - the paper: kLinesPerSecond text lines (line feeds) and kRasterRowsPerSecond raster rows
//   (ESC X 4 bands), about 50 mm a second at 203 dpi, a third of a receipt printer's speed.
// The extra time is scaled with the base limit (base / 5000), so a shortened base shortens
// the whole limit alike.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

inline constexpr DWORD kStreamLinkBytesPerSecond = 64 * 1024;
inline constexpr DWORD kLinesPerSecond = 10;
inline constexpr DWORD kRasterRowsPerSecond = 400;

// What a transmission asks of the printer.
struct JobWork {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;       // line feeds outside raster data
    std::uint64_t rasterRows = 0;  // rows of ESC X 4 bands
};

JobWork MeasureJob(const BYTE* data, std::size_t count);

// The link speed of a serial port from its BaudRate setting ("9600", "115200"...); 0 when the
// text is no positive number.
DWORD SerialBytesPerSecond(WStringView baudRate);

// The reply limit for work on a link of linkBytesPerSecond (0: a stream link), from baseMs.
// At most 0x7FFFFFFF.
DWORD ReplyLimitFor(const JobWork& work, DWORD linkBytesPerSecond, DWORD baseMs);
