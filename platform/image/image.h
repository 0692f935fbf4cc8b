// Decoded images in the manner of ATL's CImage: load a BMP, JPEG, GIF or PNG file (or the same
// bytes from memory), read its pixels, create a blank image and stretch one image onto another
// with COLORONCOLOR (nearest pixel) semantics; save one as BMP, JPEG or PNG.
//
// Contract:
// - The format is recognised from the content, never from a file name: the signatures of the
//   four formats ("BM"; FF D8 FF; "GIF87a" / "GIF89a"; the eight PNG bytes) admit the bytes to
//   that format's decoder and nothing else is decoded (no TIFF, icons, SVG, ...). BMP comes in
//   every depth (1, 4, 8, 16, 24, 32 bits, bit fields, RLE4 / RLE8, top-down, OS/2 headers);
//   a GIF gives its first frame; a grey or CMYK JPEG comes out as RGB. Arithmetic-coded JPEGs
//   are not decoded (the JPEG library can loop for ever on a corrupt one).
// - Pixels are three bytes, red, green and blue, rows top to bottom. Transparency is
//   composited onto white at load, so a loaded image is opaque; 32-bit BI_RGB bitmaps carry
//   no transparency (their fourth byte is unused, as on Windows).
// - A file is read only when it is a regular file of at most kMaxImageFileBytes: a FIFO, a
//   device or a folder at the name is refused at once, without waiting for a writer or an end.
// - An image decodes only whole: a BMP, JPEG or PNG in which a row was not decoded (a file cut
//   short, or a bitmap that is only its headers), or a PNG whose chunks stop before their end,
//   does not decode; nor does a GIF that its decoder finds cut short.
// - Load results: S_OK; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
//   ERROR_ACCESS_DENIED) or E_FAIL when the file cannot be opened or read, is not a regular
//   file or is larger than kMaxImageFileBytes; E_FAIL when the bytes are not an image of the
//   four formats or do not decode whole; E_OUTOFMEMORY when the decoded image cannot be held:
//   larger than kMaxImagePixels, or memory ran out. A failed load leaves the image null.
// - Nothing throws; every object is independent and may be used on any one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

// A colour as Windows keeps it: 0x00BBGGRR.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>(c >> 16);
}

// The largest image (width times height) that loads, creates or stretches: 64 megapixels.
// A fuzzing build takes 256 kilopixels instead: every path is the same, but an input declaring
// a huge image then costs milliseconds to decode rather than a second.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr ULONGLONG kMaxImagePixels = ULONGLONG{1} << 18;
#else
constexpr ULONGLONG kMaxImagePixels = ULONGLONG{1} << 26;
#endif

// The largest image file read: 64 MiB. No image meant for a receipt comes near it: an
// uncompressed 24-bit BMP as wide as the widest raster (2040 dots) would need some 11,000 rows
// (1.4 m of paper at 203 dpi) to reach it, and a camera's photo scaled down for a receipt is a
// few megabytes. The file is held whole while it decodes.
constexpr std::size_t kMaxImageFileBytes = std::size_t{64} << 20;

// The file types Save writes (GUID_Bmp / GUID_Jpeg / GUID_Png of CImage::Save).
enum class ImageFileType { Bmp, Jpeg, Png };

class CImage {
  public:
    // Red, green, blue.
    static constexpr int kBytesPerPixel = 3;

    CImage() = default;
    // A moved-from image is null.
    CImage(CImage&& other) noexcept { *this = std::move(other); }
    CImage& operator=(CImage&& other) noexcept;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Decodes the whole file at path (UTF-16), replacing what the image held.
    HRESULT Load(LPCWSTR path);
    // Decodes an image held in memory (CImage::Load(IStream*) over a memory stream); the
    // bytes are only read during the call.
    HRESULT Load(std::span<const BYTE> bytes);

    // A white image of width x height pixels; FALSE (and a null image) when a size is below 1,
    // the image is larger than kMaxImagePixels or memory runs out.
    BOOL Create(int width, int height);
    void Destroy();
    bool IsNull() const { return m_pixels == nullptr; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Bytes from the start of one row to the next (a row is at least 3 x width bytes).
    int GetPitch() const { return m_pitch; }
    // The first byte (red) of pixel (x, y); x and y must lie inside the image.
    const BYTE* GetPixelAddress(int x, int y) const {
        return m_pixels + static_cast<std::ptrdiff_t>(y) * m_pitch + x * kBytesPerPixel;
    }
    // CLR_INVALID for a point outside the image, as GetPixel answers.
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF color);

    // StretchBlt of the whole image onto the whole of destination with COLORONCOLOR: every
    // destination pixel takes the colour of the source pixel under its centre, so whole
    // pixels are dropped or repeated and no colours are blended. FALSE when either image is
    // null.
    BOOL StretchBlt(CImage& destination) const;

    // Encodes the image; S_OK, E_FAIL for a null image or a failed encoder.
    HRESULT Save(std::vector<BYTE>& out, ImageFileType type, int jpegQuality = 90) const;

  private:
    // Takes over a decoded or created pixel block (a GdkPixbuf), compositing transparency
    // onto white into a block of its own; E_OUTOFMEMORY when that cannot be made.
    HRESULT Adopt(void* pixbuf);

    std::shared_ptr<void> m_owner;  // the decoder's pixel block, released with the last user
    BYTE* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
