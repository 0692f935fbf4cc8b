// CImage on the four formats: what is admitted by its content, the Windows results of a
// failed load, what is not a regular file of image size, images that did not decode whole,
// transparency over white, the first frame of an animation, nearest-pixel stretching and the
// size limit that stops an image before its pixels are allocated.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image/image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/damaged_images.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

using Bytes = std::vector<BYTE>;

std::filesystem::path DataFile(const char* name) {
    return SourceDir() / "tests/service/printer/graphics/data" / name;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

WString Wide(const std::filesystem::path& path) {
    return Utf8ToWide(path.string());
}

// The CRC of PNG chunks.
DWORD Crc32(const BYTE* data, std::size_t size) {
    DWORD crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A 4 x 2 image with a distinct colour in every pixel.
CImage Sample() {
    CImage image;
    EXPECT_TRUE(image.Create(4, 2));
    for (int x = 0; x < 4; ++x) {
        image.SetPixel(x, 0, RGB(static_cast<BYTE>(10 + x), 20, 30));
        image.SetPixel(x, 1, RGB(40, static_cast<BYTE>(50 + x), 60));
    }
    return image;
}

TEST(Image, OnlyTheFourFormatsAreAdmittedByTheirContent) {
    CImage sample = Sample();
    Bytes png;
    ASSERT_EQ(sample.Save(png, ImageFileType::Png), S_OK);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case refused[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"tiff", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
        {"svg", Bytes{'<', 's', 'v', 'g', ' ', 'x', '=', '"', '1', '"', '/', '>'}},
        {"icon", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0}},
        {"png cut short", Bytes(png.begin(), png.begin() + 40)},
        {"bmp header only", Bytes{'B', 'M', 0, 0, 0, 0}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        CImage image = Sample();
        EXPECT_EQ(image.Load(c.bytes), E_FAIL);
        EXPECT_TRUE(image.IsNull());
    }
    CImage image;
    ASSERT_EQ(image.Load(png), S_OK);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 2);
    const CImage moved = std::move(image);
    EXPECT_TRUE(image.IsNull());  // NOLINT(bugprone-use-after-move): a moved-from image is null
    EXPECT_EQ(moved.GetPixel(3, 1), RGB(40, 53, 60));
}

TEST(Image, AFileThatCannotBeOpenedAnswersAsWindowsWould) {
    TempDir folder;
    CImage image;
    EXPECT_EQ(image.Load(Wide(folder.Path() / "missing.png").c_str()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    WriteFile(folder.Path() / "file", Bytes{'x'});
    EXPECT_EQ(image.Load(Wide(folder.Path() / "file" / "below.png").c_str()),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(image.Load(Wide(folder.Path()).c_str()), E_FAIL);  // a folder
    EXPECT_TRUE(image.IsNull());
}

// What is not a regular file of at most kMaxImageFileBytes is refused without being read: a
// folder, a device, and a bitmap whose header is sound but whose file is larger.
TEST(Image, OnlyARegularFileWithinTheBoundIsRead) {
    TempDir folder;
    std::filesystem::create_directory(folder.Path() / "folder.bmp");
    std::filesystem::create_symlink("/dev/zero", folder.Path() / "zero.bmp");
    // 4096 x 5462 at 24 bits: 22 megapixels, within the pixel limit, in a file over 64 MiB
    // (sparse: the rows read as zeros).
    Bytes header = BuildBmp({{"#"}}, BmpLayout::Rgb24);
    header.resize(54);
    header[18] = 0x00, header[19] = 0x10, header[22] = 0x56, header[23] = 0x15;
    header[34] = 0, header[35] = 0, header[36] = 0, header[37] = 0;  // image size: computed
    WriteFile(folder.Path() / "large.bmp", header);
    std::filesystem::resize_file(folder.Path() / "large.bmp", 54 + 4096ULL * 3 * 5462);
    ASSERT_GT(std::filesystem::file_size(folder.Path() / "large.bmp"), kMaxImageFileBytes);
    for (const char* name : {"folder.bmp", "zero.bmp", "large.bmp"}) {
        SCOPED_TRACE(name);
        CImage image = Sample();
        EXPECT_EQ(image.Load(Wide(folder.Path() / name).c_str()), E_FAIL);
        EXPECT_TRUE(image.IsNull());
    }
}

// A file cut short decodes into rows its decoder never reached; such an image is refused
// from memory and from a file alike, and every whole image still loads, an interlaced PNG and
// a progressive JPEG with the pixels of their plain twins.
TEST(Image, OnlyImagesThatDecodedWholeLoad) {
    TempDir folder;
    for (const ImageCase& c : DamagedImages()) {
        SCOPED_TRACE(c.name);
        CImage image = Sample();
        EXPECT_EQ(image.Load(c.bytes), E_FAIL);
        EXPECT_TRUE(image.IsNull());
        const std::filesystem::path file = folder.Path() / ("cut." + c.extension);
        WriteFile(file, c.bytes);
        EXPECT_EQ(image.Load(Wide(file).c_str()), E_FAIL);
        EXPECT_TRUE(image.IsNull());
    }
    for (const ImageCase& c : WholeImages()) {
        SCOPED_TRACE(c.name);
        CImage image;
        ASSERT_EQ(image.Load(c.bytes), S_OK);
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
    }
    struct Twins {
        const char* plain;
        const char* other;
        int tolerance;  // per channel: JPEG's two decodings may round apart
    };
    for (const Twins& t : {Twins{"dots.png", "dots-interlaced.png", 0},
                           Twins{"blocks.jpg", "blocks-progressive.jpg", 8}}) {
        SCOPED_TRACE(t.other);
        CImage plain;
        CImage other;
        ASSERT_EQ(plain.Load(ReadFile(DataFile(t.plain))), S_OK);
        ASSERT_EQ(other.Load(ReadFile(DataFile(t.other))), S_OK);
        int differing = 0;
        for (int y = 0; y < plain.GetHeight(); ++y) {
            for (int x = 0; x < plain.GetWidth(); ++x) {
                const COLORREF a = plain.GetPixel(x, y);
                const COLORREF b = other.GetPixel(x, y);
                if (std::abs(GetRValue(a) - GetRValue(b)) > t.tolerance ||
                    std::abs(GetGValue(a) - GetGValue(b)) > t.tolerance ||
                    std::abs(GetBValue(a) - GetBValue(b)) > t.tolerance)
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(Image, FileAndMemoryGiveTheSamePixelsAndSavedImagesLoadBackExactly) {
    TempDir folder;
    const CImage sample = Sample();
    for (const ImageFileType type : {ImageFileType::Png, ImageFileType::Bmp}) {
        Bytes bytes;
        ASSERT_EQ(sample.Save(bytes, type), S_OK);
        WriteFile(folder.Path() / "image", bytes);
        CImage fromMemory;
        CImage fromFile;
        ASSERT_EQ(fromMemory.Load(bytes), S_OK);
        ASSERT_EQ(fromFile.Load(Wide(folder.Path() / "image").c_str()), S_OK);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(fromMemory.GetPixel(x, y), sample.GetPixel(x, y)) << x << "," << y;
                EXPECT_EQ(fromFile.GetPixel(x, y), sample.GetPixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(Image, TransparencyIsCompositedOntoWhite) {
    CImage image;
    ASSERT_EQ(image.Load(Wide(DataFile("alpha.png")).c_str()), S_OK);
    EXPECT_EQ(image.GetPixel(0, 0), RGB(0, 0, 0));        // opaque black
    EXPECT_EQ(image.GetPixel(1, 0), RGB(255, 255, 255));  // transparent black
    EXPECT_EQ(image.GetPixel(2, 0), RGB(127, 127, 127));  // black at alpha 128
    EXPECT_EQ(image.GetPixel(3, 0), RGB(235, 235, 235));  // black at alpha 20
    EXPECT_EQ(image.GetPixel(4, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.GetPixel(6, 1), RGB(255, 255, 255));  // transparent white
}

TEST(Image, AnAnimatedGifGivesItsFirstFrame) {
    CImage image;
    ASSERT_EQ(image.Load(ReadFile(DataFile("animated.gif"))), S_OK);
    ASSERT_EQ(image.GetWidth(), 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image.GetPixel(x, 2), x < 4 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;
}

TEST(Image, AGreyJpegComesOutAsRgb) {
    CImage image;
    ASSERT_EQ(image.Load(ReadFile(DataFile("grey.jpg"))), S_OK);
    const COLORREF c = image.GetPixel(12, 12);  // the block of grey 240
    EXPECT_EQ(GetRValue(c), GetGValue(c));
    EXPECT_EQ(GetGValue(c), GetBValue(c));
    EXPECT_NEAR(GetRValue(c), 240, 2);
}

// Flat 8 x 8 blocks of inverted CMYK (as image editors write it), encoded as CMYK or YCCK.
Bytes CmykJpeg(const std::vector<std::array<BYTE, 4>>& blocks, J_COLOR_SPACE stored) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(8 * blocks.size());
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    for (const auto& block : blocks)
        for (int x = 0; x < 8; ++x)
            row.insert(row.end(), block.begin(), block.end());
    for (int y = 0; y < 8; ++y) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Each channel is darkened by black: ink c under black k gives k * c / 255.
TEST(Image, CmykJpegsComeOutAsRgb) {
    const std::vector<std::array<BYTE, 4>> blocks = {
        {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 128, 0, 200}, {40, 160, 220, 100}};
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        CImage image;
        ASSERT_EQ(image.Load(CmykJpeg(blocks, stored)), S_OK);
        ASSERT_EQ(image.GetWidth(), 32);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            const COLORREF c = image.GetPixel(static_cast<int>(8 * i + 4), 4);
            EXPECT_NEAR(GetRValue(c), b[3] * b[0] / 255, 3) << i;
            EXPECT_NEAR(GetGValue(c), b[3] * b[1] / 255, 3) << i;
            EXPECT_NEAR(GetBValue(c), b[3] * b[2] / 255, 3) << i;
        }
    }
}

// A JPEG is whole when every row was decoded from its bytes and what follows the rows reads
// cleanly: an end marker cut off or damaged, or a foreign marker in the scan, fails it; bytes
// after the end do not.
TEST(Image, AJpegIsWholeUpToItsEndMarker) {
    const Bytes jpeg = ReadFile(DataFile("blocks.jpg"));
    ASSERT_EQ(jpeg.at(jpeg.size() - 2), 0xFF);
    ASSERT_EQ(jpeg.back(), 0xD9);
    std::size_t scan = 0;
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA))
        ++scan;
    std::size_t stuffed = scan + 2;  // the first FF 00 of the scan's data
    while (stuffed + 1 < jpeg.size() && !(jpeg[stuffed] == 0xFF && jpeg[stuffed + 1] == 0x00))
        ++stuffed;
    ASSERT_LT(stuffed + 2, jpeg.size() - 2);
    Bytes foreignMarker = jpeg;
    foreignMarker[stuffed + 1] = 0x55;
    Bytes damagedEnd = jpeg;
    damagedEnd.back() = 0x8C;
    Bytes trailing = jpeg;
    trailing.insert(trailing.end(), {0x01, 0x02, 0xFF, 0x00});
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the end marker cut off", Bytes(jpeg.begin(), jpeg.end() - 2), E_FAIL},
        {"the end marker damaged", damagedEnd, E_FAIL},
        {"a foreign marker in the scan", foreignMarker, E_FAIL},
        {"bytes after the end", trailing, S_OK},
    };
    CImage whole;
    ASSERT_EQ(whole.Load(jpeg), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image;
        ASSERT_EQ(image.Load(c.bytes), c.expected);
        if (c.expected != S_OK)
            continue;
        for (int y = 0; y < whole.GetHeight(); ++y)
            for (int x = 0; x < whole.GetWidth(); ++x)
                ASSERT_EQ(image.GetPixel(x, y), whole.GetPixel(x, y)) << x << "," << y;
    }
}

// The JPEG library's arithmetic decoder spins for ever on this corrupt 94-byte frame (SOF9), so
// such frames are refused before decoding; a marker's bytes inside another segment are not.
TEST(Image, ArithmeticCodedJpegsAreRefusedWithoutDecoding) {
    const Bytes spinning = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x02, 0x01, 0x11, 0x01, 0x01,
                            0x01, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x30, 0x02,
                            0x02, 0x02, 0x04, 0x03, 0xFE, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x55,
                            0x54, 0x46, 0x2D, 0x38, 0x03, 0x00, 0x00, 0x00, 0x6D, 0x06, 0x06, 0x06,
                            0x06, 0x08, 0x0B, 0x55, 0x54, 0x46, 0x2D, 0x38, 0x0A, 0x0A, 0x06, 0x08,
                            0x0B, 0x2E, 0x54, 0x01, 0x0B, 0x0A, 0x0C, 0x09, 0x0A, 0x0A, 0x0A, 0xFF,
                            0xC9, 0x00, 0x0B, 0x08, 0x00, 0x20, 0x12, 0x90, 0x01, 0x01, 0x11, 0x00,
                            0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x0A};
    const Bytes grey = ReadFile(DataFile("grey.jpg"));
    const std::size_t frame = 0x59;  // grey.jpg's SOF0 marker
    ASSERT_EQ(grey.at(frame), 0xFF);
    ASSERT_EQ(grey.at(frame + 1), 0xC0);
    // Two application segments of 60000 bytes full of frame markers ahead of the real frame:
    // a file is read in 64 KiB chunks, so one of them is split between chunks.
    auto withPadding = [&](BYTE frameKind) {
        Bytes bytes(grey.begin(), grey.begin() + 2);
        for (int segment = 0; segment < 2; ++segment) {
            bytes.insert(bytes.end(), {0xFF, 0xEF, 0xEA, 0x60});
            for (int i = 0; i < 60000 - 2; ++i)
                bytes.push_back(i % 2 ? 0xC9 : 0xFF);
        }
        bytes.insert(bytes.end(), grey.begin() + 2, grey.end());
        bytes[frame + 1 + bytes.size() - grey.size()] = frameKind;
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        HRESULT expected;
    };
    // The library skips stray bytes before a marker; so must the check.
    Bytes stray = spinning;
    stray.insert(stray.begin() + 71, {'U', 'T', 'F', 0x00, 0xFF, 0x00});
    ASSERT_EQ(stray[77], 0xFF);
    ASSERT_EQ(stray[78], 0xC9);
    const Case cases[] = {
        {"corrupt SOF9", spinning, E_FAIL},
        {"corrupt SOF9 after stray bytes", stray, E_FAIL},
        {"SOF9 after padding", withPadding(0xC9), E_FAIL},
        {"SOF10 after padding", withPadding(0xCA), E_FAIL},
        {"SOF15 after padding", withPadding(0xCF), E_FAIL},
        {"baseline after padding", withPadding(0xC0), S_OK},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder.Path() / "image.jpg", c.bytes);
        CImage fromMemory;
        CImage fromFile;
        EXPECT_EQ(fromMemory.Load(c.bytes), c.expected);
        EXPECT_EQ(fromFile.Load(Wide(folder.Path() / "image.jpg").c_str()), c.expected);
        EXPECT_EQ(fromFile.IsNull(), c.expected != S_OK);
        if (c.expected == S_OK) {
            EXPECT_NEAR(GetRValue(fromFile.GetPixel(12, 12)), 240, 2);
        }
    }
}

TEST(Image, StretchingTakesTheSourcePixelUnderEachCentre) {
    const CImage sample = Sample();
    CImage half;
    ASSERT_TRUE(half.Create(2, 1));
    ASSERT_TRUE(sample.StretchBlt(half));
    EXPECT_EQ(half.GetPixel(0, 0), sample.GetPixel(1, 1));
    EXPECT_EQ(half.GetPixel(1, 0), sample.GetPixel(3, 1));

    CImage twice;
    ASSERT_TRUE(twice.Create(8, 4));
    ASSERT_TRUE(sample.StretchBlt(twice));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(twice.GetPixel(x, y), sample.GetPixel(x / 2, y / 2)) << x << "," << y;

    CImage none;
    EXPECT_FALSE(sample.StretchBlt(none));
    EXPECT_FALSE(none.StretchBlt(twice));
}

TEST(Image, SizesOutsideTheLimitAreRefusedBeforeAllocation) {
    CImage image;
    EXPECT_FALSE(image.Create(0, 5));
    EXPECT_FALSE(image.Create(5, -1));
    EXPECT_FALSE(image.Create(1 << 14, 1 << 13));  // 128 megapixels
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetPixel(0, 0), CLR_INVALID);

    // Headers that promise 2^30 pixels, with hardly any data behind them.
    Bytes bmp = BuildBmp({{"#."}}, BmpLayout::Rgb24);
    bmp[18] = 0x00, bmp[19] = 0x80, bmp[20] = 0, bmp[21] = 0;  // width 32768
    bmp[22] = 0x00, bmp[23] = 0x80, bmp[24] = 0, bmp[25] = 0;  // height 32768
    EXPECT_EQ(image.Load(bmp), E_OUTOFMEMORY);

    // Headers whose own sizes would make the decoder ask for gigabytes before the image size
    // is known: refused as no bitmap at all.
    Bytes forged = BuildBmp({{"#."}}, BmpLayout::Rgb24);
    forged[14] = 0xC8, forged[15] = 0xCA, forged[16] = 0xC8, forged[17] = 0xCA;  // info header
    EXPECT_EQ(image.Load(forged), E_FAIL);
    forged = BuildBmp({{"#."}}, BmpLayout::Rgb24);
    forged[10] = 0, forged[11] = 0, forged[12] = 0, forged[13] = 0x80;  // pixel offset 2 GiB
    EXPECT_EQ(image.Load(forged), E_FAIL);
    forged = BuildBmp({{"#."}}, BmpLayout::Indexed8);
    forged[46] = 0xF3, forged[47] = 0xF3, forged[48] = 0xF3, forged[49] = 0xF3;  // palette count
    EXPECT_EQ(image.Load(forged), E_FAIL);

    CImage sample = Sample();
    Bytes png;
    ASSERT_EQ(sample.Save(png, ImageFileType::Png), S_OK);
    png[16] = 0, png[17] = 0, png[18] = 0x80, png[19] = 0;  // IHDR width 32768
    png[20] = 0, png[21] = 0, png[22] = 0x80, png[23] = 0;  // IHDR height 32768
    const DWORD crc = Crc32(&png[12], 17);                  // chunk type and data
    png[29] = static_cast<BYTE>(crc >> 24), png[30] = static_cast<BYTE>(crc >> 16);
    png[31] = static_cast<BYTE>(crc >> 8), png[32] = static_cast<BYTE>(crc);
    EXPECT_EQ(image.Load(png), E_OUTOFMEMORY);
    EXPECT_TRUE(image.IsNull());
}

}  // namespace
}  // namespace qlpos::test
