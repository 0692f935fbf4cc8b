// Images drawn from pictures of '#' and '.' rows, and bitmap command blocks read back into
// such pictures, for checking the printer's images dot for dot.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

using Picture = std::vector<std::string>;
using Bytes = std::vector<BYTE>;

// The image of a picture: '#' black, '.' white.
inline CImage ImageOf(const Picture& picture) {
    CImage image;
    EXPECT_TRUE(
        image.Create(static_cast<int>(picture.at(0).size()), static_cast<int>(picture.size())));
    for (std::size_t y = 0; y < picture.size(); ++y)
        for (std::size_t x = 0; x < picture[y].size(); ++x)
            if (picture[y][x] == '#')
                image.SetPixel(static_cast<int>(x), static_cast<int>(y), RGB(0, 0, 0));
    return image;
}

// A bitmap command block read back: the alignment command of its bands (all equal, or the
// test fails), the line spacing that follows a banded block (-1 when unbanded), the band
// heights and the picture of all rows. Fails the test on a block of another shape.
struct ReadBlock {
    Bytes alignment;
    int spacingAfter = -1;
    std::vector<int> bands;
    Picture picture;
};

inline ReadBlock ReadRasterBlock(const Bytes& block) {
    ReadBlock read;
    std::size_t i = 0;
    auto at = [&](std::size_t k) -> BYTE { return k < block.size() ? block[k] : 0xEE; };
    const bool banded = at(0) == 0x1B && at(1) == '3' && at(2) == 0;
    if (banded)
        i = 3;
    bool first = true;
    while (i < block.size()) {
        if (!first) {
            if (banded && block.size() - i == 3)
                break;
            EXPECT_EQ(at(i), 0x0A) << "no line feed between bands at " << i;
            ++i;
        }
        std::size_t command = i;
        while (command < block.size() && !(at(command) == 0x1B && at(command + 1) == 'X'))
            ++command;
        const Bytes alignment(block.begin() + static_cast<std::ptrdiff_t>(i),
                              block.begin() + static_cast<std::ptrdiff_t>(command));
        if (first)
            read.alignment = alignment;
        EXPECT_EQ(alignment, read.alignment) << "band at " << i;
        EXPECT_EQ(at(command + 2), '4');
        const int rowBytes = at(command + 3);
        const int rows = at(command + 4);
        i = command + 5;
        if (i + static_cast<std::size_t>(rowBytes * rows) > block.size()) {
            ADD_FAILURE() << "band runs past the block";
            return read;
        }
        const Picture band = DotsOf(block.data() + i, rowBytes * 8, rows);
        read.picture.insert(read.picture.end(), band.begin(), band.end());
        read.bands.push_back(rows);
        i += static_cast<std::size_t>(rowBytes * rows);
        first = false;
    }
    if (banded) {
        EXPECT_EQ(at(i), 0x1B);
        EXPECT_EQ(at(i + 1), '3');
        read.spacingAfter = at(i + 2);
        EXPECT_EQ(i + 3, block.size());
    }
    return read;
}

// The picture cut to width dots (rows of a raster are whole bytes).
inline Picture Cut(Picture picture, std::size_t width) {
    for (std::string& row : picture)
        row.resize(width);
    return picture;
}

inline std::filesystem::path GraphicsData(const char* name) {
    return SourceDir() / "tests/service/printer/graphics/data" / name;
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qlpos::test
