// CImage on gdk-pixbuf: a loader chosen by the content's signature, fed the whole file (read
// through the bounded file reader) or the bytes in memory at once; the decoded pixbuf kept as
// the image's pixel block. A JPEG is decoded by the JPEG library directly (jpeg_decode.h):
// gdk-pixbuf's incremental loader would tell a cut one only by its row reports, a signal every
// row or two that costs a good part of the decode.
#include "platform/image/image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <png.h>

#include "platform/base/bounded_file.h"
#include "platform/image/jpeg_decode.h"

namespace {

GdkPixbuf* AsPixbuf(void* p) {
    return static_cast<GdkPixbuf*>(p);
}

std::shared_ptr<void> OwnPixbuf(GdkPixbuf* pixbuf) {
    return std::shared_ptr<void>(pixbuf, [](void* p) { g_object_unref(AsPixbuf(p)); });
}

// Little-endian 32-bit value at offset.
ULONG Le32(const BYTE* p) {
    return ULONG{p[0]} | ULONG{p[1]} << 8 | ULONG{p[2]} << 16 | ULONG{p[3]} << 24;
}

// The BMP loader sizes its buffers by the file's own header size, pixel offset and palette
// count before it knows the image's size, so a forged header makes it ask for gigabytes. Real
// files have an info header of 12 to 124 bytes, their pixels follow the headers, palette and
// masks, and a palette holds at most 2^bits colours (256 for deeper images, which need none).
bool BmpHeaderSane(const BYTE* head, std::size_t size) {
    constexpr ULONG kMaxInfoHeader = 124;
    constexpr ULONG kMaxPixelOffset = 65536;
    constexpr ULONG kMaxPalette = 256;
    if (size < 18)
        return false;
    const ULONG infoHeader = Le32(head + 14);
    const ULONG pixelOffset = Le32(head + 10);
    if (infoHeader < 12 || infoHeader > kMaxInfoHeader || pixelOffset > kMaxPixelOffset)
        return false;
    if (infoHeader < 40)  // the OS/2 core header has no palette count
        return true;
    if (size < 50)
        return false;
    const ULONG bitCount = ULONG{head[28]} | ULONG{head[29]} << 8;
    const ULONG colorsUsed = Le32(head + 46);
    const ULONG paletteLimit = bitCount >= 1 && bitCount <= 8 ? 1UL << bitCount : kMaxPalette;
    return colorsUsed <= paletteLimit;
}

// The gdk-pixbuf loader for the content's signature; null for anything else.
const char* LoaderFor(const BYTE* head, std::size_t size) {
    static constexpr BYTE kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto starts = [&](const void* signature, std::size_t length) {
        return size >= length && std::memcmp(head, signature, length) == 0;
    };
    if (starts("BM", 2))
        return BmpHeaderSane(head, size) ? "bmp" : nullptr;
    if (starts("\xFF\xD8\xFF", 3))
        return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    if (starts(kPng, sizeof kPng))
        return "png";
    return nullptr;
}

bool TooLarge(LONGLONG width, LONGLONG height) {
    return width < 1 || height < 1 || static_cast<ULONGLONG>(width * height) > kMaxImagePixels;
}

// Follows a JPEG's markers, chunk by chunk, up to its first scan, the way the JPEG library
// reads them (bytes before a marker skipped, FF 00 no marker, a length under 2 as an empty
// segment), to see which kind of frame it declares. Only Huffman-coded frames (SOF0, SOF1,
// SOF2) are admitted: the library's arithmetic decoder can loop for ever on corrupt data, no
// image meant for a receipt is written that way (most decoders in use never read them), and
// the library decodes no other kind.
class CJpegFrameCheck {
  public:
    // FALSE once the bytes seen so far start a scan of any other frame.
    bool Admit(const BYTE* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size && m_state != State::Done; ++i) {
            const BYTE b = bytes[i];
            switch (m_state) {
                case State::Prefix:
                    if (b == 0xFF)
                        m_state = State::Code;
                    break;
                case State::Code:
                    OnMarker(b);
                    break;
                case State::LengthHigh:
                    m_remaining = std::size_t{b} << 8;
                    m_state = State::LengthLow;
                    break;
                case State::LengthLow:
                    m_remaining |= b;
                    m_remaining = m_remaining > 2 ? m_remaining - 2 : 0;
                    m_state = m_remaining ? State::Body : State::Prefix;
                    break;
                case State::Body: {
                    const std::size_t skip = std::min(m_remaining, size - i);
                    i += skip - 1;
                    m_remaining -= skip;
                    if (!m_remaining)
                        m_state = State::Prefix;
                    break;
                }
                case State::Done:
                    break;
            }
        }
        return !m_refused;
    }

  private:
    enum class State { Prefix, Code, LengthHigh, LengthLow, Body, Done };

    void OnMarker(BYTE code) {
        if (code == 0xFF)  // fill bytes before a marker code
            return;
        if (code == 0x00 || code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) {
            m_state = State::Prefix;  // not a marker, or one without a segment
        } else if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
            m_huffmanFrame = true;
            m_state = State::LengthHigh;
        } else if (code >= 0xC3 && code <= 0xCF && code != 0xC4 && code != 0xCC) {
            Refuse();  // lossless, hierarchical or arithmetic-coded
        } else if (code == 0xDA) {
            if (!m_huffmanFrame)
                Refuse();
            m_state = State::Done;
        } else if (code == 0xD9) {
            m_state = State::Done;
        } else {
            m_state = State::LengthHigh;
        }
    }
    void Refuse() {
        m_refused = true;
        m_state = State::Done;
    }

    State m_state = State::Prefix;
    std::size_t m_remaining = 0;
    bool m_huffmanFrame = false;
    bool m_refused = false;
};

// TRUE when a PNG is whole: libpng reads every pass of its image data and its chunks up to
// IEND. The gdk-pixbuf decoder reports every row of an interlaced image from its first pass
// on, and takes image data or chunks that end early as the end of the image; libpng's own
// full read does not. Run only for an image the decoder took, within its size limits.
bool PngWhole(const BYTE* bytes, std::size_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size))
        return false;
    if (TooLarge(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    // One grey byte a pixel is the smallest whole read libpng offers.
    image.format = PNG_FORMAT_GRAY;
    std::vector<BYTE> pixels(PNG_IMAGE_SIZE(image));
    const bool whole = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return whole;
}

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// One decode of a BMP, GIF or PNG through a gdk-pixbuf loader. An image larger than
// kMaxImagePixels is stopped as soon as its size is known, before its pixels are allocated.
//
// The BMP and PNG loaders close without an error on a file cut short: the pixbuf then holds
// rows that were never decoded. Each loader reports the rows it has decoded (area-updated), so
// such an image is told by a row that was never reported before the close. A GIF loader
// refuses a cut file itself, and a first frame need not cover its whole canvas, so it is left
// to that.
class CDecode {
  public:
    // FALSE when the loader cannot be made.
    bool Begin(const char* type) {
        m_png = std::strcmp(type, "png") == 0;
        m_rowsReported = std::strcmp(type, "gif") != 0;
        m_loader.reset(gdk_pixbuf_loader_new_with_type(type, nullptr));
        if (!m_loader)
            return false;
        g_signal_connect(m_loader.get(), "size-prepared", G_CALLBACK(&CDecode::OnSizePrepared),
                         this);
        if (m_rowsReported) {
            g_signal_connect(m_loader.get(), "area-prepared", G_CALLBACK(&CDecode::OnAreaPrepared),
                             this);
            g_signal_connect(m_loader.get(), "area-updated", G_CALLBACK(&CDecode::OnAreaUpdated),
                             this);
        }
        return true;
    }
    // Feeds the whole image.
    void Write(const BYTE* bytes, std::size_t size) {
        GError* error = nullptr;
        if (!gdk_pixbuf_loader_write(m_loader.get(), bytes, size, &error))
            Fail(error);
        // Only an image the decoder took is inflated once more.
        if (m_png && !m_failed && !m_tooLarge && !PngWhole(bytes, size))
            m_incomplete = true;
    }
    // The decoded pixbuf with a reference of its own, or null with the failure in *hr.
    GdkPixbuf* Finish(HRESULT* hr) {
        if (m_rowsReported && !AllRowsDecoded())
            m_incomplete = true;
        GError* error = nullptr;
        // A loader must be closed, also after a failed write.
        if (!gdk_pixbuf_loader_close(m_loader.get(), &error))
            Fail(error);
        else if (error)
            g_error_free(error);
        GdkPixbuf* pixbuf =
            m_failed || m_incomplete ? nullptr : gdk_pixbuf_loader_get_pixbuf(m_loader.get());
        if (m_tooLarge || m_outOfMemory)
            *hr = E_OUTOFMEMORY;
        else if (!pixbuf)
            *hr = E_FAIL;
        else
            *hr = S_OK;
        return *hr == S_OK ? AsPixbuf(g_object_ref(pixbuf)) : nullptr;
    }

  private:
    static void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer self) {
        if (!TooLarge(width, height))
            return;
        static_cast<CDecode*>(self)->m_tooLarge = true;
        // A size of 0 tells the decoder to stop without allocating the image.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
    static void OnAreaPrepared(GdkPixbufLoader* loader, gpointer self) {
        CDecode& decode = *static_cast<CDecode*>(self);
        const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        decode.m_rowDecoded.assign(
            pixbuf ? static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf)) : 0, false);
        decode.m_rowsLeft = decode.m_rowDecoded.size();
    }
    static void OnAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer self) {
        CDecode& decode = *static_cast<CDecode*>(self);
        const auto rows = static_cast<LONGLONG>(decode.m_rowDecoded.size());
        const LONGLONG from = std::clamp<LONGLONG>(y, 0, rows);
        const LONGLONG to = std::clamp<LONGLONG>(LONGLONG{y} + height, from, rows);
        for (auto row = static_cast<std::size_t>(from); row < static_cast<std::size_t>(to); ++row) {
            if (!decode.m_rowDecoded[row]) {
                decode.m_rowDecoded[row] = true;
                --decode.m_rowsLeft;
            }
        }
    }
    bool AllRowsDecoded() const { return !m_rowDecoded.empty() && m_rowsLeft == 0; }
    void Fail(GError* error) {
        m_failed = true;
        if (error) {
            if (error->domain == GDK_PIXBUF_ERROR &&
                error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY)
                m_outOfMemory = true;
            g_error_free(error);
        }
    }

    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> m_loader;
    bool m_png = false;
    bool m_rowsReported = false;     // the loader's row reports tell a whole image
    std::vector<bool> m_rowDecoded;  // by row, once the pixbuf is allocated
    std::size_t m_rowsLeft = 0;      // rows not reported yet
    bool m_failed = false;
    bool m_incomplete = false;  // rows missing, or a PNG not whole
    bool m_tooLarge = false;
    bool m_outOfMemory = false;
};

HRESULT LoadFailure(int error) {
    switch (error) {
        case ENOENT:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ENOTDIR:
        case ENAMETOOLONG:
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        default:
            return E_FAIL;
    }
}

// A pixel of 8-bit colour c with 8-bit alpha a over white, rounded.
inline BYTE OverWhite(unsigned c, unsigned a) {
    return static_cast<BYTE>((c * a + 255u * (255u - a) + 127u) / 255u);
}

}  // namespace

HRESULT CImage::Load(LPCWSTR path) {
    Destroy();
    if (!path)
        return E_INVALIDARG;
    std::string bytes;
    if (const int error = qlpos::ReadBoundedFile(WideToUtf8(path), kMaxImageFileBytes, &bytes))
        return LoadFailure(error);
    return Load(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
}

HRESULT CImage::Load(std::span<const BYTE> bytes) {
    Destroy();
    const char* type = LoaderFor(bytes.data(), bytes.size());
    if (!type)
        return E_FAIL;
    if (std::strcmp(type, "jpeg") == 0) {
        if (!CJpegFrameCheck().Admit(bytes.data(), bytes.size()))
            return E_FAIL;
        void* pixbuf = nullptr;
        const HRESULT hr = qlpos::DecodeJpeg(bytes.data(), bytes.size(), kMaxImagePixels, &pixbuf);
        return hr == S_OK ? Adopt(pixbuf) : hr;
    }
    CDecode decode;
    if (!decode.Begin(type))
        return E_FAIL;
    decode.Write(bytes.data(), bytes.size());
    HRESULT hr = S_OK;
    GdkPixbuf* pixbuf = decode.Finish(&hr);
    return pixbuf ? Adopt(pixbuf) : hr;
}

HRESULT CImage::Adopt(void* decoded) {
    GdkPixbuf* pixbuf = AsPixbuf(decoded);
    std::shared_ptr<void> owner = OwnPixbuf(pixbuf);
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (TooLarge(width, height))
        return E_OUTOFMEMORY;
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return E_FAIL;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (channels == 4 && gdk_pixbuf_get_has_alpha(pixbuf)) {
        GdkPixbuf* opaque = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        if (!opaque)
            return E_OUTOFMEMORY;
        std::shared_ptr<void> opaqueOwner = OwnPixbuf(opaque);
        const int from = gdk_pixbuf_get_rowstride(pixbuf);
        const int to = gdk_pixbuf_get_rowstride(opaque);
        const BYTE* src = gdk_pixbuf_read_pixels(pixbuf);
        BYTE* dst = gdk_pixbuf_get_pixels(opaque);
        for (int y = 0; y < height; ++y) {
            const BYTE* s = src + static_cast<std::ptrdiff_t>(y) * from;
            BYTE* d = dst + static_cast<std::ptrdiff_t>(y) * to;
            for (int x = 0; x < width; ++x, s += 4, d += 3) {
                d[0] = OverWhite(s[0], s[3]);
                d[1] = OverWhite(s[1], s[3]);
                d[2] = OverWhite(s[2], s[3]);
            }
        }
        pixbuf = opaque;
        owner = std::move(opaqueOwner);
    } else if (channels != kBytesPerPixel) {
        return E_FAIL;
    }
    m_pixels = gdk_pixbuf_get_pixels(pixbuf);
    m_width = width;
    m_height = height;
    m_pitch = gdk_pixbuf_get_rowstride(pixbuf);
    m_owner = std::move(owner);
    return S_OK;
}

BOOL CImage::Create(int width, int height) {
    Destroy();
    if (TooLarge(width, height))
        return FALSE;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf)
        return FALSE;
    gdk_pixbuf_fill(pixbuf, 0xFFFFFFFFu);
    return Adopt(pixbuf) == S_OK ? TRUE : FALSE;
}

CImage& CImage::operator=(CImage&& other) noexcept {
    if (this != &other) {
        m_owner = std::move(other.m_owner);
        m_pixels = std::exchange(other.m_pixels, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_pitch = std::exchange(other.m_pitch, 0);
    }
    return *this;
}

void CImage::Destroy() {
    m_owner.reset();
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
    m_pitch = 0;
}

COLORREF CImage::GetPixel(int x, int y) const {
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const BYTE* p = GetPixelAddress(x, y);
    return RGB(p[0], p[1], p[2]);
}

void CImage::SetPixel(int x, int y, COLORREF color) {
    if (IsNull() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    BYTE* p = m_pixels + static_cast<std::ptrdiff_t>(y) * m_pitch + x * kBytesPerPixel;
    p[0] = GetRValue(color);
    p[1] = GetGValue(color);
    p[2] = GetBValue(color);
}

BOOL CImage::StretchBlt(CImage& destination) const {
    if (IsNull() || destination.IsNull())
        return FALSE;
    const int width = destination.GetWidth();
    const int height = destination.GetHeight();
    gdk_pixbuf_scale(AsPixbuf(m_owner.get()), AsPixbuf(destination.m_owner.get()), 0, 0, width,
                     height, 0.0, 0.0, static_cast<double>(width) / m_width,
                     static_cast<double>(height) / m_height, GDK_INTERP_NEAREST);
    return TRUE;
}

HRESULT CImage::Save(std::vector<BYTE>& out, ImageFileType type, int jpegQuality) const {
    out.clear();
    if (IsNull())
        return E_FAIL;
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = AsPixbuf(m_owner.get());
    gboolean saved = FALSE;
    switch (type) {
        case ImageFileType::Bmp:
            saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", &error, nullptr);
            break;
        case ImageFileType::Png:
            saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
            break;
        case ImageFileType::Jpeg: {
            const std::string quality = std::to_string(std::clamp(jpegQuality, 0, 100));
            saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality",
                                              quality.c_str(), nullptr);
            break;
        }
    }
    if (error)
        g_error_free(error);
    if (!saved) {
        g_free(buffer);
        return E_FAIL;
    }
    out.assign(reinterpret_cast<const BYTE*>(buffer), reinterpret_cast<const BYTE*>(buffer) + size);
    g_free(buffer);
    return S_OK;
}
