// Raster bands and images dot for dot where they were sent, cuts starting new images, page
// mode areas and directions, and the bound on an image's length.
#include <gtest/gtest.h>

#include "tests/sim/render/render_test_support.h"

namespace qlpos::sim::render::test {
namespace {

// A band command of `rows` rows of `rowBytes` bytes with a pattern no shift or flip keeps.
std::vector<BYTE> Band(int rowBytes, int rows, std::vector<BYTE>* dots = nullptr) {
    // Width and row count take one byte each, so neither may exceed 255; a taller picture has to
    // be sent as several bands.
    std::vector<BYTE> band = {0x1B, 0x58, 0x34, static_cast<BYTE>(rowBytes),
                              static_cast<BYTE>(rows)};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < rowBytes; ++c) {
            // Mixing row and column makes neighbouring bytes differ: the first row starts 5A, 65,
            // and the second row starts with (37 + 0x5A) ^ 8 = 0x77. A picture moved, mirrored or
            // turned over would not match.
            const auto b = static_cast<BYTE>((r * 37 + c * 11 + 0x5A) ^ (r << 3));
            band.push_back(b);
            // Collects the pattern without the five command bytes, ready for ExpectDots. Bytes are
            // appended, so the caller's vector should start out empty.
            if (dots != nullptr)
                dots->push_back(b);
        }
    }
    return band;
}

// Compares the picture at (left, top) of the image with rows of packed dots.
void ExpectDots(const Bitmap& paper, int left, int top, int rowBytes, int rows,
                const std::vector<BYTE>& dots) {
    // Differences are counted and reported once, so a shifted picture gives one failure, not
    // hundreds. Missing dots and extra dots both count, but only inside the rectangle; dots
    // outside it are not looked at.
    int wrong = 0;
    for (int r = 0; r < rows; ++r) {
        // The leftmost dot is the highest bit of its byte: x = 10 is in byte 1, bit 7 - 2 = 5.
        for (int x = 0; x < rowBytes * 8; ++x) {
            const bool sent =
                (dots[static_cast<std::size_t>(r * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
            wrong += sent != (paper.At(left + x, top + r) != 0);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Raster, ABandIsDrawnDotForDotWhereItWasSent) {
    struct Row {
        const char* name;
        const char* before;
        int left;
    };
    // A band of 3 bytes is 24 dots wide, so on the 576-dot paper it starts at 276 when centred and
    // at 552 when set right. The absolute position is sent low byte first: 28 00 is 40.
    const Row rows[] = {
        {"left", "", 0},
        {"absolute position", "1B 24 28 00", 40},
        {"centred", "1B 61 31", (576 - 24) / 2},
        {"right", "1B 61 32", 576 - 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<BYTE> dots;
        std::vector<BYTE> stream = Hex(row.before);
        const std::vector<BYTE> band = Band(3, 20, &dots);
        stream.insert(stream.end(), band.begin(), band.end());
        stream.push_back(0x0A);
        const auto images = Render(stream);
        ASSERT_EQ(images.size(), 1u);
        ExpectDots(images[0].paper, row.left, 0, 3, 20, dots);
        // ExpectDots does not look below the band; this check makes sure that nothing black
        // follows its 20 rows.
        EXPECT_EQ(BlackBox(images[0].paper).bottom, 19);
    }
}

TEST(Raster, BandsWithZeroSpacingJoinIntoOneImage) {
    // What the driver sends for a 300-row picture: spacing 0, 255 rows, LF, 45 rows, LF.
    std::vector<BYTE> dots;
    // With spacing 0 the line feed moves on by the band's own 255 rows, so the second band must
    // start at row 255, with no gap and no overlap.
    std::vector<BYTE> stream = Hex("1B 33 00");
    const std::vector<BYTE> first = Band(4, 255, &dots);
    stream.insert(stream.end(), first.begin(), first.end());
    stream.push_back(0x0A);
    std::vector<BYTE> rest;
    // The second band's pattern starts again from its own row 0, so its dots are collected
    // separately and compared separately, from row 255 on.
    const std::vector<BYTE> second = Band(4, 45, &rest);
    stream.insert(stream.end(), second.begin(), second.end());
    dots.insert(dots.end(), rest.begin(), rest.end());
    // The last line feed prints the second band; after it the spacing goes back to 0x1E = 30.
    const std::vector<BYTE> tail = Hex("0A 1B 33 1E");
    stream.insert(stream.end(), tail.begin(), tail.end());
    const auto images = Render(stream);
    ASSERT_EQ(images.size(), 1u);
    std::vector<BYTE> expected(dots.begin(), dots.begin() + 4 * 255);
    ExpectDots(images[0].paper, 0, 0, 4, 255, expected);
    ExpectDots(images[0].paper, 0, 255, 4, 45, rest);
}

TEST(Raster, RasterImageCommandIsDrawnToo) {
    // Sizes are sent low byte first: 01 00 is one byte per row, 02 00 is two rows. F0 blackens the
    // left four dots of the first row and 0F the right four of the second.
    const auto images = Render(Stream({"1D 76 30 00 01 00 02 00 F0 0F 0A"}));
    ASSERT_EQ(images.size(), 1u);
    ExpectDots(images[0].paper, 0, 0, 1, 2, Hex("F0 0F"));
}

TEST(Cut, ACutEndsTheImageAndTheNextStartsAtTheTop) {
    // Three parts: a full cut, a partial cut, and a line with no cut after it. Reverse is set
    // once, and the second image's black cell shows that it lasts across a cut, while the vertical
    // position starts again at 0.
    const auto images = Render(
        Stream({"1D 42 01", "t: ", "0A 1B 64 02 1D 56 00", "t: ", "0A", "1D 56 01", "t:x", "0A"}));
    ASSERT_EQ(images.size(), 3u);
    EXPECT_TRUE(images[0].cut);
    EXPECT_FALSE(images[0].partialCut);
    EXPECT_EQ(images[0].paper.height, 30 + 60);  // the line, then ESC d 2
    EXPECT_EQ(BlackBox(images[1].paper), (Box{0, 0, 11, 23}));
    EXPECT_TRUE(images[1].partialCut);
    EXPECT_FALSE(images[2].cut);  // what the stream left
}

TEST(Cut, NotesSitBesideThePaperWhereTheyHappened) {
    // Each line feed moves 30 rows, so the note after "a" is at 30 and the one after "b" at 60.
    // The drawer's on time is counted in units of 2 ms: 0x32 = 50 gives 100 ms. Byte 0x46 is the
    // letter F of the second note.
    const auto images =
        Render(Stream({"t:a", "0A 1B 70 01 32 32", "t:b", "0A 1B 4D 46 04 1D 56 00"}));
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].notes.size(), 3u);
    EXPECT_EQ(images[0].notes[0].y, 30);
    EXPECT_EQ(images[0].notes[0].text, "drawer kick: pin 5, 100 ms");
    EXPECT_EQ(images[0].notes[1].y, 60);
    EXPECT_EQ(images[0].notes[1].text, "card reader armed, mode F");
    EXPECT_EQ(images[0].notes[2].text, "card reader disarmed");
}

TEST(Limits, AnImageStopsAtItsMaximumLengthAndKeepsItsTop) {
    RenderOptions options;
    options.maxImageHeight = 1000;
    std::vector<BYTE> stream = Stream({"1D 42 01", "t: ", "0A"});
    // A hundred feeds of 255 dots ask for 25500 rows, far more than the 1000 allowed.
    for (int i = 0; i < 100; ++i)
        stream.insert(stream.end(), {0x1B, 0x4A, 0xFF});
    // This second black cell falls beyond the limit. If it were drawn anywhere in the image, the
    // box below would be larger than the first cell.
    const std::vector<BYTE> more = Stream({"t: ", "0A"});
    stream.insert(stream.end(), more.begin(), more.end());
    const auto images = RenderStream(stream, options);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].paper.height, 1000);
    EXPECT_TRUE(images[0].truncated);
    EXPECT_EQ(BlackBox(images[0].paper), (Box{0, 0, 11, 23}));
}

// ---- page mode

struct PageRow {
    const char* name;
    const char* direction;  // ESC T n
    Box cell;               // where a reversed font A space lands in the area 100,50 200x120
};

TEST(PageMode, AreasAndDirectionsPlaceTheFirstCell) {
    // The area covers x 100 to 299 and y 50 to 169, and each direction starts in another corner:
    // top left, bottom left, bottom right, top right. Sideways, the 12 x 24 cell becomes 24 wide
    // and 12 high, so top to bottom gives x 276 to 299 and y 50 to 61. The last row sends its
    // direction as the ASCII digit 3.
    const PageRow rows[] = {
        {"left to right", "1B 54 00", {100, 50, 111, 73}},
        {"bottom to top", "1B 54 01", {100, 158, 123, 169}},
        {"right to left", "1B 54 02", {288, 146, 299, 169}},
        {"top to bottom", "1B 54 33", {276, 50, 299, 61}},
    };
    for (const PageRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto images = Render(Stream(
            {"1B 4C 1B 57 64 00 32 00 C8 00 78 00", row.direction, "1D 42 01", "t: ", "0C"}));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].paper.height, 50 + 120);  // as tall as the area's bottom edge
        EXPECT_EQ(BlackBox(images[0].paper), row.cell);
    }
}

TEST(PageMode, PositionsMoveWithinTheArea) {
    // The area starts at 0,0, so the position 10,20 inside it is also the cell's place on the
    // paper.
    const auto images = Render(
        Stream({"1B 4C 1B 57 00 00 00 00 40 02 C8 00 1B 4F 0A 00 14 00", "1D 42 01", "t: ", "0C"}));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(BlackBox(images[0].paper), (Box{10, 20, 21, 43}));
}

TEST(PageMode, EscSPrintsOnlyWhatWasNotPrintedYet) {
    const std::string page = "1B 4C 1B 57 00 00 00 00 40 02 64 00";  // 576 x 100
    struct Row {
        const char* name;
        std::vector<BYTE> stream;
        int height;
    };
    // ESC FF prints the page and keeps its contents, so a second one prints another 100 rows. ESC
    // S leaves page mode and prints only if something was drawn since the last print: "d" after
    // ESC FF brings the height to 200, an untouched page adds nothing. After FF the "x" is an
    // ordinary line, 100 + 30.
    const Row rows[] = {
        {"sideways block ended by ESC S", Stream({page, "1B 54 33", "t:abc", "0A 1B 53"}), 100},
        {"page printed by ESC FF, then cancelled", Stream({page, "t:abc", "1B 0C 1B 53"}), 100},
        {"ESC FF twice prints twice", Stream({page, "t:abc", "1B 0C 1B 0C 1B 53"}), 200},
        {"drawn again after ESC FF", Stream({page, "t:abc", "1B 0C", "t:d", "1B 53"}), 200},
        {"FF prints and leaves", Stream({page, "t:abc", "0C", "t:x", "0A"}), 130},
        {"nothing drawn, ESC S", Stream({page, "1B 53"}), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto images = Render(row.stream);
        // A stream that prints nothing gives no image at all, which counts as height 0.
        const int height = images.empty() ? 0 : images[0].paper.height;
        EXPECT_EQ(height, row.height);
    }
}

TEST(PageMode, DriversSidewaysBlockPrintsRotatedText) {
    // RotatePrint right, a line, RotatePrint normal: text runs down from the top right corner.
    const auto images = Render(
        Stream({"1B 4C 1B 57 00 00 00 00 80 01 00 03 1B 54 33", "1D 42 01", "t:  ", "0A 1B 53"}),
        384);
    ASSERT_EQ(images.size(), 1u);
    // The area is 0x0180 = 384 dots wide and 0x0300 = 768 high, and it is printed in full although
    // the text fills only 24 rows. Two turned cells, each 24 wide and 12 high, stack to a 24 x 24
    // square at the right edge.
    EXPECT_EQ(images[0].paper.height, 768);
    EXPECT_EQ(BlackBox(images[0].paper), (Box{360, 0, 383, 23}));
}

}  // namespace
}  // namespace qlpos::sim::render::test
