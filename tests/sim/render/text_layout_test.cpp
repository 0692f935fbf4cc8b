// Text on the paper, measured on the image: a reversed space is a black cell exactly as large
// as the character cell, so its box tells the cell's size and place.
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/render/render_test_support.h"

namespace qlpos::sim::render::test {
namespace {

// Turns white-on-black printing on. The tests that measure cells send it first, since a plain
// space would leave no dots to measure.
constexpr const char* kReverse = "1D 42 01";

struct CellRow {
    const char* name;
    std::vector<BYTE> stream;  // printed after reverse on; ends its line
    Box cell;                  // the box of the black dots on a 576-dot paper
};

// The box is compared on all four sides, so one check covers both the size of the cell and its
// place. Edges are inclusive: {0, 0, 11, 23} is a cell 12 dots wide and 24 high.
TEST(TextLayout, CellsHaveTheSizeAndPlaceTheirSettingsGive) {
    // The places follow from 12-dot cells on 576 dots. Two centred cells begin at (576 - 24) / 2 =
    // 276. With a margin of 100 (64 00) and a print width of 200 (C8 00), one centred cell begins
    // at 100 + (200 - 12) / 2 = 194. A tab goes to the eighth column, 8 * 12 = 96. In the last row
    // font B stays selected, so the double-height cell is 2 * 17 = 34 rows high and the 17-row
    // cell beside it fills rows 17 to 33.
    const CellRow rows[] = {
        {"font A", Stream({"t: ", "0A"}), {0, 0, 11, 23}},
        {"font B", Stream({"1B 21 01", "t: ", "0A"}), {0, 0, 8, 16}},
        {"font C", Stream({"1B 21 02", "t: ", "0A"}), {0, 0, 7, 15}},
        {"double width", Stream({"1D 21 01", "t: ", "0A"}), {0, 0, 23, 23}},
        {"double height", Stream({"1D 21 10", "t: ", "0A"}), {0, 0, 11, 47}},
        {"scale 8 x 8", Stream({"1D 21 77", "t: ", "0A"}), {0, 0, 95, 191}},
        {"ESC ! double width and height", Stream({"1B 21 30", "t: ", "0A"}), {0, 0, 23, 47}},
        {"centred", Stream({"1B 61 31", "t:  ", "0A"}), {276, 0, 299, 23}},
        {"centred, ASCII digit", Stream({"1B 61 01", "t:  ", "0A"}), {276, 0, 299, 23}},
        {"right", Stream({"1B 61 32", "t:  ", "0A"}), {552, 0, 575, 23}},
        {"left margin", Stream({"1D 4C 64 00", "t: ", "0A"}), {100, 0, 111, 23}},
        {"print width, right", Stream({"1D 57 C8 00 1B 61 32", "t: ", "0A"}), {188, 0, 199, 23}},
        {"margin and width, centred",
         Stream({"1D 4C 64 00 1D 57 C8 00 1B 61 31", "t: ", "0A"}),
         {194, 0, 205, 23}},
        {"absolute position", Stream({"1B 24 32 00", "t: ", "0A"}), {50, 0, 61, 23}},
        {"tab", Stream({"t:\t ", "0A"}), {96, 0, 107, 23}},
        {"Arabic forms table", Stream({"1B 74 2B", "t: ", "0A"}), {0, 0, 15, 23}},
        {"upside down", Stream({"1B 7B 01", "t: ", "0A"}), {564, 0, 575, 23}},
        {"bottom edge shared with a taller cell",
         Stream({"1B 21 01", "t: ", "1D 42 00 1D 21 10", "t: ", "0A"}),
         {0, 17, 8, 33}},
    };
    for (const CellRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Reverse goes in front of the row's own commands, so a row can still switch it off: the
        // last one does, and its taller cell then sets the line's height without adding ink to the
        // box.
        std::vector<BYTE> stream = Hex(kReverse);
        stream.insert(stream.end(), row.stream.begin(), row.stream.end());
        const auto images = Render(stream);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(BlackBox(images[0].paper), row.cell);
    }
}

// Where the two reversed spaces (24 dots) of each of two lines land when ESC a comes before,
// inside or between them: a line takes the justification in force when its first cell arrives.
TEST(TextLayout, ALineIsJustifiedByTheSettingInForceWhenItBegins) {
    // Left edges of a 24-dot line on 576 dots: 0, 276 and 552.
    constexpr int kLeft = 0, kCentre = (576 - 24) / 2, kRight = 576 - 24;
    // Three bytes of eight dots for each of 24 rows, 72 bytes in all, to agree with the 03 and 18
    // (24) in the raster command that uses them. The band is as wide as two cells, so the same
    // three edges apply to it.
    std::string solidBand;  // 24 x 24 black dots
    for (int i = 0; i < 3 * 24; ++i)
        solidBand += "FF ";
    struct Row {
        const char* name;
        std::vector<BYTE> stream;  // two lines after reverse on, each two cells unless said
        int first, second;         // left edges of the lines' ink
    };
    // In the mid-line row to centre, the first cell arrives while left is in force, so both cells
    // stay at 0 and only the next line begins at 276.
    const Row rows[] = {
        {"before the text", Stream({"1B 61 31", "t:  ", "0A", "t:  ", "0A"}), kCentre, kCentre},
        {"right after the previous line feed", Stream({"t:  ", "0A", "1B 61 32", "t:  ", "0A"}),
         kLeft, kRight},
        {"mid-line, back to left as the driver's reset does",
         Stream({"1B 61 31", "t:  ", "1B 61 30", "0A", "t:  ", "0A"}), kCentre, kLeft},
        {"mid-line, to centre: waits for the next line",
         Stream({"t: ", "1B 61 31", "t: ", "0A", "t:  ", "0A"}), kLeft, kCentre},
        {"several on one line: the one before the text counts, the last for the next",
         Stream({"1B 61 32 1B 61 31", "t:  ", "1B 61 30 1B 61 32", "0A", "t:  ", "0A"}), kCentre,
         kRight},
        {"across a line feed it stays", Stream({"1B 61 32", "t:  ", "0A 0A", "t:  ", "0A"}), kRight,
         kRight},
        {"a raster band begins its line as text does",
         Stream({"1B 61 31 1B 58 34 03 18", solidBand, "1B 61 30 0A", "t:  ", "0A"}), kCentre,
         kLeft},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<BYTE> stream = Hex(kReverse);
        stream.insert(stream.end(), row.stream.begin(), row.stream.end());
        const auto images = Render(stream);
        ASSERT_EQ(images.size(), 1u);
        const Bitmap& paper = images[0].paper;
        // The first line's ink fills rows 0 to 23. At the default spacing the next line begins at
        // row 30, or at 60 after an extra line feed, so the second search starts at 30 and runs to
        // the end of the paper.
        const Box first = BlackBox(paper, 0, 24);
        const Box second = BlackBox(paper, 30, paper.height);
        // An empty box has a left edge of 0, which would pass for a line at kLeft; a line that
        // left no ink must fail here first.
        ASSERT_FALSE(first.Empty());
        ASSERT_FALSE(second.Empty());
        EXPECT_EQ(first.left, row.first);
        EXPECT_EQ(second.left, row.second);
    }
}

// Both characters are reversed and stand side by side, so their cells form one black block whose
// width is the sum of the two: 24 + 12 = 36 dots, or 16 + 8 = 24 for code page 936.
TEST(TextLayout, DoubleByteCellsFollowTheModelsTable) {
    struct Row {
        UINT codePage;
        const char* bytes;  // one double-byte character, then one single byte
        int wide, narrow, height;
    };
    const Row rows[] = {
        {932, "88 9F 41", 24, 12, 24},
        {950, "A4 40 41", 24, 12, 24},
        {936, "B0 A1 41", 16, 8, 16},
        {949, "B0 A1 41", 24, 12, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        RenderOptions options;
        options.doubleByteCodePage = row.codePage;
        // This calls RenderStream directly because the Render helper takes only a paper width,
        // while the code page has to go in through the options.
        const auto images = RenderStream(Stream({kReverse, "1B 74 FF", row.bytes, "0A"}), options);
        ASSERT_EQ(images.size(), 1u);
        const Box box = BlackBox(images[0].paper);
        EXPECT_EQ(box.Width(), row.wide + row.narrow);
        EXPECT_EQ(box.Height(), row.height);
    }
}

// Reverse stays off here: the two spaces leave no ink of their own, so the box holds the underline
// alone, 24 dots wide.
TEST(TextLayout, UnderlineIsOneOrTwoDotsAtTheFootOfTheCell) {
    const std::pair<const char*, int> rows[] = {{"1B 2D 01", 1}, {"1B 2D 32", 2}, {"1B 2D 00", 0}};
    for (const auto& [command, thickness] : rows) {
        SCOPED_TRACE(command);
        const auto images = Render(Stream({command, "t:  ", "0A"}));
        ASSERT_EQ(images.size(), 1u);
        // A thickness of 2 gives rows 22 and 23 of the 24-row cell. No underline needs the default
        // empty box, because the formula would give a top of 24, which does not equal it.
        const Box expected = thickness == 0 ? Box{} : Box{0, 24 - thickness, 23, 23};
        EXPECT_EQ(BlackBox(images[0].paper), expected);
    }
}

// Only the second line's top is measured, as the distance from the first line's top at row 0.
TEST(TextLayout, LinesFollowTheLineSpacingAndAreNeverCloserThanTheirHeight) {
    struct Row {
        const char* name;
        std::vector<BYTE> stream;
        int secondTop;
    };
    // ESC 3 with 28 hexadecimal sets 40 dots, and ESC J with 32 feeds 50. ESC d 3 feeds three
    // default lines, 3 * 30 = 90. A paper of 576 dots holds 576 / 12 = 48 cells, so the 49th space
    // wraps to the next line at row 30.
    const Row rows[] = {
        {"default spacing", Stream({kReverse, "t: ", "0A", "t: ", "0A"}), 30},
        {"ESC 3 40", Stream({kReverse, "1B 33 28", "t: ", "0A", "t: ", "0A"}), 40},
        {"ESC 3 0 keeps the line's height",
         Stream({kReverse, "1B 33 00", "t: ", "0A", "t: ", "0A"}), 24},
        {"ESC 2 after ESC 3", Stream({kReverse, "1B 33 28 1B 32", "t: ", "0A", "t: ", "0A"}), 30},
        {"an empty line feeds the spacing", Stream({kReverse, "t: ", "0A 0A", "t: ", "0A"}), 60},
        {"ESC d 3", Stream({kReverse, "t: ", "1B 64 03", "t: ", "0A"}), 90},
        {"ESC J 50", Stream({kReverse, "t: ", "1B 4A 32", "t: ", "0A"}), 50},
        {"wrapping after 48 cells", Stream({kReverse, "t:" + std::string(49, ' '), "0A"}), 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto images = Render(row.stream);
        ASSERT_EQ(images.size(), 1u);
        const Bitmap& paper = images[0].paper;
        // Row 24 is the first below the first line's cell, and also the closest a second line may
        // come, as in the row with spacing 0.
        const Box second = BlackBox(paper, 24, paper.height);
        ASSERT_FALSE(second.Empty());
        EXPECT_EQ(second.top, row.secondTop);
        EXPECT_EQ(second.left, 0);
    }
}

TEST(TextLayout, GlyphsComeFromTheSelectedTable) {
    // The same byte is a different character in two tables: its dots differ.
    const auto in437 = Render(Stream({"1B 74 00 80 0A"}));
    const auto in1252 = Render(Stream({"1B 74 0E 80 0A"}));
    ASSERT_EQ(in437.size(), 1u);
    ASSERT_EQ(in1252.size(), 1u);
    // Both images must hold ink before they are compared: a glyph missing from one table would
    // also make the dots differ.
    EXPECT_FALSE(BlackBox(in437[0].paper).Empty());
    EXPECT_FALSE(BlackBox(in1252[0].paper).Empty());
    EXPECT_NE(in437[0].paper.dots, in1252[0].paper.dots);
    // Bold dots are a superset of the plain ones, and more.
    const auto plain = Render(Stream({"t:I", "0A"}));
    const auto bold = Render(Stream({"1B 45 01", "t:I", "0A"}));
    std::size_t plainDots = 0, boldDots = 0;
    for (std::size_t i = 0; i < plain[0].paper.dots.size(); ++i) {
        plainDots += plain[0].paper.dots[i];
        boldDots += bold[0].paper.dots[i];
    }
    EXPECT_GT(boldDots, plainDots);
}

}  // namespace
}  // namespace qlpos::sim::render::test
