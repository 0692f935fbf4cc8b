// JPEG decoding with the JPEG library itself, straight into a gdk-pixbuf pixel block: one pass
// over the bytes in memory, and a file cut short told by the library running out of input
// before the last row was decoded.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace qlpos {

// Decodes a JPEG (a frame the caller has admitted) into a new RGB GdkPixbuf, its reference
// the caller's, in *pixbuf. S_OK; E_FAIL when the bytes do not decode or run out before the
// last row; E_OUTOFMEMORY when the image is larger than maxPixels (told from its header,
// before anything is allocated) or memory runs out. Grey frames come out as RGB, CMYK and
// YCCK frames as RGB from inverted CMYK (the way image editors write them).
HRESULT DecodeJpeg(const BYTE* bytes, std::size_t size, ULONGLONG maxPixels, void** pixbuf);

}  // namespace qlpos
