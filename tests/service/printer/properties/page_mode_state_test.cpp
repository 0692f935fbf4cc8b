// CPageModeState: which positions a print area holds in each print direction, what turning
// the direction keeps, and that a refused setting leaves the rest as it was.
#include <gtest/gtest.h>

#include "service/printer/page_mode_state.h"

namespace qlpos::test {
namespace {

// A print area 200 dots wide and 100 high at (10, 20).
CPageModeState PageWithArea() {
    CPageModeState page;
    page.SetPrintArea({u"10,20,200,100", PrintAreaDots{10, 20, 200, 100}});
    return page;
}

struct PositionCase {
    const char* name;
    LONG direction;
    bool horizontal;
    LONG dots;
    bool held;
};

// Odd directions measure the horizontal position along the width, even ones along the height.
const PositionCase kPositionCases[] = {
    {"LeftToRightHorizontalInsideTheWidth", PTR_PD_LEFT_TO_RIGHT, true, 199, true},
    {"LeftToRightHorizontalAtTheWidth", PTR_PD_LEFT_TO_RIGHT, true, 200, false},
    {"LeftToRightVerticalInsideTheHeight", PTR_PD_LEFT_TO_RIGHT, false, 99, true},
    {"LeftToRightVerticalAtTheHeight", PTR_PD_LEFT_TO_RIGHT, false, 100, false},
    {"RightToLeftHorizontalAtTheWidth", PTR_PD_RIGHT_TO_LEFT, true, 200, false},
    {"BottomToTopHorizontalInsideTheHeight", PTR_PD_BOTTOM_TO_TOP, true, 99, true},
    {"BottomToTopHorizontalBeyondTheHeight", PTR_PD_BOTTOM_TO_TOP, true, 150, false},
    {"TopToBottomVerticalInsideTheWidth", PTR_PD_TOP_TO_BOTTOM, false, 150, true},
    {"TopToBottomVerticalAtTheWidth", PTR_PD_TOP_TO_BOTTOM, false, 200, false},
    {"ANegativePositionNamesNoPlace", PTR_PD_LEFT_TO_RIGHT, true, -1, false},
    {"TheOriginIsHeld", PTR_PD_TOP_TO_BOTTOM, true, 0, true},
};

class PageModePositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PageModePositionTest, IsHeldInsideTheAreaAndOtherwiseBecomesZero) {
    const PositionCase& c = GetParam();
    CPageModeState page = PageWithArea();
    ASSERT_TRUE(page.SetDirection(c.direction));
    // A position set before shows that a refused one is not simply ignored.
    ASSERT_TRUE(c.horizontal ? page.SetHorizontal(1) : page.SetVertical(1));
    const bool held = c.horizontal ? page.SetHorizontal(c.dots) : page.SetVertical(c.dots);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(c.horizontal ? page.Horizontal() : page.Vertical(), c.held ? c.dots : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageModePositionTest, ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageModeStateTest, TurningByNinetyDegreesKeepsOnlyPositionsTheTurnedAreaHolds) {
    CPageModeState page = PageWithArea();
    ASSERT_TRUE(page.SetHorizontal(150));  // beyond the height the turned area measures it by
    ASSERT_TRUE(page.SetVertical(50));     // inside the width
    ASSERT_TRUE(page.SetDirection(PTR_PD_BOTTOM_TO_TOP));
    EXPECT_EQ(page.Horizontal(), 0);
    EXPECT_EQ(page.Vertical(), 50);
    EXPECT_EQ(page.Direction(), PTR_PD_BOTTOM_TO_TOP);
}

TEST(PageModeStateTest, TurningByHalfATurnKeepsBothPositions) {
    CPageModeState page = PageWithArea();
    ASSERT_TRUE(page.SetHorizontal(150));
    ASSERT_TRUE(page.SetVertical(50));
    ASSERT_TRUE(page.SetDirection(PTR_PD_RIGHT_TO_LEFT));
    EXPECT_EQ(page.Horizontal(), 150);
    EXPECT_EQ(page.Vertical(), 50);
}

TEST(PageModeStateTest, AValueThatIsNoDirectionChangesNothing) {
    for (const LONG direction : {PTR_PD_LEFT_TO_RIGHT - 1, PTR_PD_TOP_TO_BOTTOM + 1}) {
        CPageModeState page = PageWithArea();
        ASSERT_TRUE(page.SetHorizontal(150));
        EXPECT_FALSE(page.SetDirection(direction));
        EXPECT_EQ(page.Direction(), PTR_PD_LEFT_TO_RIGHT);
        EXPECT_EQ(page.Horizontal(), 150);
    }
}

TEST(PageModeStateTest, ANewAreaLeavesThePositionsAndANewPageResetsThem) {
    CPageModeState page = PageWithArea();
    ASSERT_TRUE(page.SetDirection(PTR_PD_TOP_TO_BOTTOM));
    ASSERT_TRUE(page.SetHorizontal(90));
    page.SetPrintArea({u"0,0,50,50", PrintAreaDots{0, 0, 50, 50}});
    EXPECT_EQ(page.PrintAreaText(), u"0,0,50,50");
    EXPECT_EQ(page.PrintArea(), (PrintAreaDots{0, 0, 50, 50}));
    EXPECT_EQ(page.Horizontal(), 90);
    page.EnterPage();
    EXPECT_EQ(page.Horizontal(), 0);
    EXPECT_EQ(page.Vertical(), 0);
    EXPECT_EQ(page.Direction(), PTR_PD_LEFT_TO_RIGHT);
    EXPECT_EQ(page.PrintAreaText(), u"0,0,50,50");
}

TEST(PageModeStateTest, StartsWithNoStationAndAnEmptyArea) {
    CPageModeState page;
    EXPECT_FALSE(page.OnReceipt());
    EXPECT_EQ(page.PrintAreaText(), u"0,0,0,0");
    EXPECT_FALSE(page.SetHorizontal(0));  // an empty area holds no position
    page.SetReceiptStation();
    EXPECT_TRUE(page.OnReceipt());
    EXPECT_EQ(page.Station(), PTR_S_RECEIPT);
}

}  // namespace
}  // namespace qlpos::test
