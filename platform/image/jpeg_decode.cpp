// The JPEG library reports errors by a long jump: every object alive across it is plain data
// in CJpegJob, released by its owner after the jump, so no destructor is skipped.
#include "platform/image/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <jerror.h>
#include <jpeglib.h>

namespace qlpos {
namespace {

struct CJpegJob {
    jpeg_error_mgr errors{};  // first, so that the library's error pointer is the job's
    std::jmp_buf exit{};
    jpeg_decompress_struct info{};
    GdkPixbuf* pixbuf = nullptr;
    bool ranOut = false;  // the library asked for bytes past the end
    bool outOfMemory = false;
    bool rowsWhole = false;  // every row decoded from the bytes
    bool decoded = false;
};

CJpegJob& JobOf(j_common_ptr info) {
    return *reinterpret_cast<CJpegJob*>(info->err);
}

[[noreturn]] void OnError(j_common_ptr info) {
    CJpegJob& job = JobOf(info);
    job.outOfMemory = info->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(job.exit, 1);
}

// The memory source inserts an end of image when the bytes run out and warns of it; the rows
// after that are made up. Every other warning (corrupt data the library steps over) leaves
// the image as the library decodes it.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        JobOf(info).ranOut = true;
}

// Inverted CMYK, as image editors write it, to RGB: each channel darkened by black.
void CmykRowToRgb(const JSAMPLE* cmyk, JDIMENSION width, guchar* rgb) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = static_cast<guchar>(k * cmyk[0] / 255u);
        rgb[1] = static_cast<guchar>(k * cmyk[1] / 255u);
        rgb[2] = static_cast<guchar>(k * cmyk[2] / 255u);
    }
}

// An RGB pixbuf of width x height (within the pixel bound) whose pixels are left as they come:
// the decoder writes every one, and gdk_pixbuf_new would clear them all first. Only the bytes
// that pad each row to its stride are cleared. Null when memory runs out.
GdkPixbuf* NewUnclearedPixbuf(JDIMENSION width, JDIMENSION height) {
    // The stride gdk_pixbuf_new gives: whole 32-bit words.
    const std::size_t used = std::size_t{width} * 3;
    const std::size_t pitch = (used + 3) & ~std::size_t{3};
    auto* pixels = static_cast<guchar*>(g_try_malloc(pitch * height));
    if (!pixels)
        return nullptr;
    for (JDIMENSION y = 0; y < height; ++y)
        std::memset(pixels + y * pitch + used, 0, pitch - used);
    return gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width), static_cast<int>(height),
        static_cast<int>(pitch), [](guchar* p, gpointer) { g_free(p); }, nullptr);
}

// The decode proper; FALSE on any failure, with the job saying why. Holds nothing a long jump
// could leak: the pixbuf is the job's, and the library's memory goes with its object.
bool Run(CJpegJob& job, ULONGLONG maxPixels) {
    jpeg_decompress_struct& info = job.info;
    jpeg_read_header(&info, TRUE);
    if (ULONGLONG{info.image_width} * info.image_height > maxPixels) {
        job.outOfMemory = true;
        return false;
    }
    const bool cmyk = info.out_color_space == JCS_CMYK;
    if (info.out_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_RGB;
    else if (info.out_color_space != JCS_RGB && !cmyk)
        return false;
    // Smoothing only guesses at coefficients a cut progressive file lacks; a whole one has
    // them all.
    info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width;
    const JDIMENSION height = info.output_height;
    job.pixbuf = NewUnclearedPixbuf(width, height);
    if (!job.pixbuf) {
        job.outOfMemory = true;
        return false;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(job.pixbuf);
    const auto pitch = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(job.pixbuf));
    auto row = [&](JDIMENSION y) { return pixels + y * pitch; };
    if (cmyk) {
        JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                    JPOOL_IMAGE, width * 4, 1);
        while (info.output_scanline < height) {
            const JDIMENSION y = info.output_scanline;
            if (jpeg_read_scanlines(&info, line, 1) != 1)
                return false;
            CmykRowToRgb(line[0], width, row(y));
        }
    } else {
        // Several rows a call: the library then hands over a whole row group at once.
        constexpr JDIMENSION kRows = 16;
        JSAMPROW rows[kRows];
        while (info.output_scanline < height) {
            const JDIMENSION y = info.output_scanline;
            const JDIMENSION count = height - y < kRows ? height - y : kRows;
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = row(y + i);
            if (jpeg_read_scanlines(&info, rows, count) == 0)
                return false;
        }
    }
    // Rows decoded after the bytes ran out were made up.
    if (job.ranOut)
        return false;
    // The markers after the last row are read too: a corrupt one there fails the image, unless
    // the bytes ran out before it (the library then reads the end it made up).
    job.rowsWhole = true;
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

HRESULT DecodeJpeg(const BYTE* bytes, std::size_t size, ULONGLONG maxPixels, void** pixbuf) {
    *pixbuf = nullptr;
    CJpegJob job;
    job.info.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = &OnError;
    job.errors.emit_message = &OnMessage;
    if (setjmp(job.exit) == 0) {
        jpeg_create_decompress(&job.info);
        jpeg_mem_src(&job.info, bytes, static_cast<unsigned long>(size));
        job.decoded = Run(job, maxPixels);
    }
    jpeg_destroy_decompress(&job.info);
    if (job.decoded || (job.rowsWhole && job.ranOut)) {
        *pixbuf = job.pixbuf;
        return S_OK;
    }
    if (job.pixbuf)
        g_object_unref(job.pixbuf);
    return job.outOfMemory ? E_OUTOFMEMORY : E_FAIL;
}

}  // namespace qlpos
