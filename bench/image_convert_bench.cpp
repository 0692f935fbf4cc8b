// The cost of turning a 576 x 2000 image file into printer bytes (PrintBitmap's work: decode,
// threshold, bands of ESC X 4 and the trailer) against the bare decode of the same file by the
// same library (gdk-pixbuf), for a PNG and a JPEG, and the threshold alone. The images are made at
// start-up: a photo-like gradient above receipt-like black marks on white, written to a temporary
// folder.
#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
void BM_JpegBareDecode(benchmark::State& state) {
    BareDecode(state, Files().jpeg);
}
void BM_JpegToPrinterBytes(benchmark::State& state) {
    ToPrinterBytes(state, Files().jpeg);
}

BENCHMARK(BM_PngBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngToPrinterBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegToPrinterBytes)->Unit(benchmark::kMillisecond);

// The decode as the printer makes it (LoadImageFile: the file read whole, the JPEG's frames
// checked, gdk-pixbuf's incremental loader with its rows counted), without the raster: beside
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
