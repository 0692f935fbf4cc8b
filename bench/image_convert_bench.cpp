// The cost of turning a 576 x 2000 image file into printer bytes (PrintBitmap's work: decode,
// threshold, bands of ESC X 4 and the trailer) against the bare decode of the same file by the
// same library the printer decodes it with (gdk-pixbuf for a PNG, the JPEG library for a
// JPEG), and the threshold alone. The images are made at
// start-up: a photo-like gradient above receipt-like black marks on white, written to a temporary
// folder.
#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/graphics/bitmap_preparation.h"
#include "service/printer/graphics/image_load.h"
#include "service/printer/graphics/raster.h"

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 2000;

CImage MakeImage() {
    CImage image;
    if (!image.Create(kWidth, kHeight))
        std::abort();
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (y < kHeight / 3) {
                const BYTE v = static_cast<BYTE>((x * 255 / kWidth + y * 255 / (kHeight / 3)) / 2);
                image.SetPixel(x, y, RGB(v, static_cast<BYTE>(255 - v), static_cast<BYTE>(v / 2)));
            }
        }
    }
    // Receipt-like marks: short black strokes on the lines of text.
    for (int line = kHeight / 3; line + 24 < kHeight; line += 30) {
        for (int x = 8; x + 12 < kWidth; x += 12) {
            if ((next() >> 16) % 5 == 0)
                continue;
            const int strokes = 2 + static_cast<int>((next() >> 16) % 4);
            for (int s = 0; s < strokes; ++s) {
                const int sx = x + static_cast<int>((next() >> 16) % 10);
                for (int y = line; y < line + 20; ++y)
                    image.SetPixel(sx, y, RGB(0, 0, 0));
            }
        }
    }
    return image;
}

struct BenchFiles {
    std::filesystem::path folder;
    std::string png;
    std::string jpeg;
};

const BenchFiles& Files() {
    static const BenchFiles files = [] {
        BenchFiles f;
        f.folder = std::filesystem::temp_directory_path() / "qlpos-image-bench";
        std::filesystem::create_directories(f.folder);
        const CImage image = MakeImage();
        auto save = [&](ImageFileType type, const char* name) {
            std::vector<BYTE> bytes;
            if (image.Save(bytes, type, 90) != S_OK)
                std::abort();
            const std::filesystem::path path = f.folder / name;
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            return path.string();
        };
        f.png = save(ImageFileType::Png, "receipt.png");
        f.jpeg = save(ImageFileType::Jpeg, "receipt.jpg");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / "qlpos-image-bench", ignored);
        });
        return f;
    }();
    return files;
}

void BareDecode(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        if (!pixbuf)
            std::abort();
        benchmark::DoNotOptimize(gdk_pixbuf_read_pixels(pixbuf));
        g_object_unref(pixbuf);
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path)) + " bytes");
}

void ToPrinterBytes(benchmark::State& state, const std::string& path) {
    const WString name = Utf8ToWide(path);
    std::size_t size = 0;
    for (auto _ : state) {
        CImage image;
        if (!LoadImageFile(name, &image).Ok())
            std::abort();
        std::vector<BYTE> bytes;
        if (!PrepareBitmap(image, PTR_BM_ASIS, PTR_BM_LEFT, {kWidth, 30}, bytes).Ok())
            std::abort();
        bytes.push_back(0x0A);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel(std::to_string(size) + " printer bytes");
}

void BM_PngBareDecode(benchmark::State& state) {
    BareDecode(state, Files().png);
}
void BM_PngToPrinterBytes(benchmark::State& state) {
    ToPrinterBytes(state, Files().png);
}
// The JPEG library's own decode of the file, the least any decode of it costs: the file read
// whole, every row into a block allocated for it (uncleared, as a pixbuf's is), the library's
// defaults, several rows a call. An error ends the program.
void BM_JpegBareDecode(benchmark::State& state) {
    const std::string& path = Files().jpeg;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            std::abort();
        std::vector<unsigned char> bytes(std::filesystem::file_size(path));
        const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        std::fclose(file);
        if (!read)
            std::abort();
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        const std::size_t pitch = std::size_t{info.output_width} * info.output_components;
        std::unique_ptr<JSAMPLE[]> pixels(new JSAMPLE[pitch * info.output_height]);
        constexpr JDIMENSION kRows = 16;
        JSAMPROW rows[kRows];
        while (info.output_scanline < info.output_height) {
            const JDIMENSION y = info.output_scanline;
            const JDIMENSION count = std::min(kRows, info.output_height - y);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = pixels.get() + (y + i) * pitch;
            jpeg_read_scanlines(&info, rows, count);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path)) + " bytes");
}
// gdk-pixbuf's one-call decode of the same file, for comparison: the printer's JPEG decode
// went through gdk-pixbuf before.
void BM_JpegGdkPixbufDecode(benchmark::State& state) {
    BareDecode(state, Files().jpeg);
}
void BM_JpegToPrinterBytes(benchmark::State& state) {
    ToPrinterBytes(state, Files().jpeg);
}

BENCHMARK(BM_PngBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngToPrinterBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegToPrinterBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegGdkPixbufDecode)->Unit(benchmark::kMillisecond);

// The decode as the printer makes it (LoadImageFile: the file read whole, the JPEG's frames
// checked, the JPEG library's decode into a pixbuf), without the raster: beside
// BM_JpegBareDecode and BM_RasterOnly, the breakdown of BM_JpegToPrinterBytes.
void BM_JpegLoadOnly(benchmark::State& state) {
    const WString name = Utf8ToWide(Files().jpeg);
    for (auto _ : state) {
        CImage image;
        if (!LoadImageFile(name, &image).Ok())
            std::abort();
        benchmark::DoNotOptimize(image.GetPixelAddress(0, 0));
    }
}
BENCHMARK(BM_JpegLoadOnly)->Unit(benchmark::kMillisecond);

// The threshold and command building alone, over the decoded JPEG: the share of the
// conversion that is not decoding.
void BM_RasterOnly(benchmark::State& state) {
    CImage image;
    if (!LoadImageFile(Utf8ToWide(Files().jpeg), &image).Ok())
        std::abort();
    for (auto _ : state) {
        std::vector<BYTE> bytes;
        if (!ImageToRaster(image, PTR_BM_LEFT, 30, bytes))
            std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_RasterOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
