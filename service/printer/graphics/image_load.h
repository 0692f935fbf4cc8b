// Image files and image data to decoded images for the printer's bitmap calls, and the
// nearest-pixel scaling they ask for, with the OPOS results the calls report.
//
// Pure apart from reading the file; any thread.
#pragma once

#include <span>

#include "platform/base/wintypes.h"
#include "platform/image/image.h"
#include "service/printer/graphics/bitmap_result.h"

// Decodes a BMP, JPEG, GIF or PNG file (recognised by its content) into *image.
// OPOS_E_NOEXIST when the file cannot be opened or decoded; OPOS_E_FAILURE for a failure
// after decoding (memory, or an image beyond kMaxImagePixels).
BitmapResult LoadImageFile(WStringView path, CImage* image);
// The same for an image held in memory.
BitmapResult LoadImageData(std::span<const BYTE> bytes, CImage* image);

// *scaled = image stretched to width x height by dropping or repeating whole pixels, its
// colours kept. OPOS_E_EXTENDED / OPOS_EPTR_TOOBIG when the scaled image would be larger than
// kMaxImagePixels (or a size is below 1); OPOS_E_FAILURE when it cannot be created.
BitmapResult ScaleImage(const CImage& image, LONG width, LONG height, CImage* scaled);
