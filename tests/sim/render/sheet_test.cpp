// The sheet a rendered image is shown on: the strip of notes beside the paper keeps every note
// whole, however short the paper is.
#include <gtest/gtest.h>

#include "sim/render/sheet.h"
#include "tests/sim/render/render_test_support.h"

namespace qlpos::sim::render::test {
namespace {

// Rows of the notes strip that hold a note's tick (each tick is a short dark bar at the strip's
// left edge, one per note), counted as runs.
int TicksInStrip(const Sheet& sheet) {
    const int x = sheet.width - kNoteWidth + 2;
    int ticks = 0;
    bool inTick = false;
    for (int y = 0; y < sheet.height; ++y) {
        const bool dark = sheet.At(x, y) < 0x80;
        ticks += dark && !inTick;
        inTick = dark;
    }
    return ticks;
}

// The lowest row of the notes strip with any dark dot; -1 when none.
int LowestInkInStrip(const Sheet& sheet) {
    for (int y = sheet.height - 1; y >= 0; --y) {
        for (int x = sheet.width - kNoteWidth; x < sheet.width; ++x) {
            if (sheet.At(x, y) < 0x80)
                return y;
        }
    }
    return -1;
}

TEST(Sheet, NotesTallerThanAShortPaperAreAllInsideThePicture) {
    const std::string kick = "1B 70 00 32 32";
    std::string sixKicks;
    for (int i = 0; i < 6; ++i)
        sixKicks += kick + " ";
    struct Row {
        const char* name;
        std::vector<BYTE> stream;
        std::size_t notes;
    };
    const Row rows[] = {
        {"one line, then six drawer kicks", Stream({"t:a", "0A", sixKicks}), 6},
        {"the same, then a cut below them", Stream({"t:a", "0A", sixKicks, "1D 56 00"}), 6},
        {"nothing printed, the reader armed and kicks", Stream({"1B 4D 46", sixKicks, "04"}), 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto images = Render(row.stream);
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(images[0].notes.size(), row.notes);
        const Sheet sheet = ComposeSheet(images[0]);
        EXPECT_EQ(TicksInStrip(sheet), static_cast<int>(row.notes));
        // The last label's glyphs end well above the sheet's bottom edge, not at it.
        EXPECT_LT(LowestInkInStrip(sheet), sheet.height - kSheetBorder);
    }
}

}  // namespace
}  // namespace qlpos::sim::render::test
