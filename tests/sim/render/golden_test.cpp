// A whole receipt against its picture kept in the tree, compared with a small tolerance (a
// font package update may move a few dots; a layout change moves many). Set
// QLPOS_UPDATE_GOLDEN=1 to write the picture anew after a deliberate change, and look at it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sim/render/sheet.h"
#include "tests/sim/render/render_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_receipt.h"

namespace qlpos::sim::render::test {
namespace {

std::filesystem::path GoldenPath() {
    return qlpos::test::SourceDir() / "tests/sim/render/data/receipt.png";
}

TEST(Golden, TheSampleReceiptLooksAsItDid) {
    const auto images = Render(qlpos::test::SampleReceipt());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].cut);
    const Sheet sheet = ComposeSheet(images[0]);
    std::string error;
    if (const char* update = std::getenv("QLPOS_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_TRUE(WritePng(sheet, GoldenPath().string(), &error)) << error;
    }

    Sheet golden;
    ASSERT_TRUE(ReadPng(GoldenPath().string(), &golden, &error)) << error;
    ASSERT_EQ(golden.width, sheet.width);
    // A height off by a few rows is a few dots moved, not a different receipt.
    ASSERT_NEAR(golden.height, sheet.height, 8);
    const int height = std::min(golden.height, sheet.height);
    std::size_t differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < sheet.width; ++x)
            differing += std::abs(golden.At(x, y) - sheet.At(x, y)) > 64;
    }
    const std::size_t total = static_cast<std::size_t>(height) * sheet.width;
    EXPECT_LT(differing, total / 200) << differing << " of " << total << " pixels differ";
}

TEST(Golden, TheSheetWritesAndReadsBackUnchanged) {
    const auto images = Render(Stream({"t:round trip", "0A 1B 70 00 32 32 1D 56 01"}));
    ASSERT_EQ(images.size(), 1u);
    const Sheet sheet = ComposeSheet(images[0]);
    qlpos::test::TempDir dir;
    const std::string path = (dir.Path() / "sheet.png").string();
    std::string error;
    ASSERT_TRUE(WritePng(sheet, path, &error)) << error;
    Sheet back;
    ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
    EXPECT_EQ(back.width, sheet.width);
    EXPECT_EQ(back.height, sheet.height);
    EXPECT_EQ(back.grey, sheet.grey);
    // Printed dots sit where the sheet's layout says.
    const Box box = BlackBox(images[0].paper);
    EXPECT_EQ(back.At(PaperLeft() + box.left, kPaperTop + box.top) < 128,
              images[0].paper.At(box.left, box.top) != 0);
    EXPECT_FALSE(WritePng(sheet, (dir.Path() / "no/such/folder.png").string(), &error));
}

}  // namespace
}  // namespace qlpos::sim::render::test
