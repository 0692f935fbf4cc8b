// CRecLineFormat: what a change of character set does to the line and to sideways printing,
// what RecLineChars and the spacing accept, and that sideways printing gives its widths back.
#include <gtest/gtest.h>

#include "service/printer/rec_line_format.h"

namespace qlpos::test {
namespace {

// A 576-dot paper in code page 437 with 48 characters of 12 dots; a sideways width of 1152.
CRecLineFormat Paper576(LONG characterSet = 437) {
    return CRecLineFormat(characterSet, 48, 24, 30, 576, 1152);
}

struct CharacterSetCase {
    const char* name;
    LONG from;
    LONG to;
    bool sideways;
    LONG recLineChars;       // after the change
    LONG sidewaysCharWidth;  // after the change
};

const CharacterSetCase kCharacterSetCases[] = {
    // Outside sideways printing a change of width refits the line to the paper.
    {"NarrowToSixteenDots", 437, 936, false, 576 / 16, 0},
    {"NarrowToTwentyFourDots", 437, 932, false, 576 / 24, 0},
    {"WideBackToNarrow", 932, 1252, false, 576 / 12, 0},
    {"NarrowToNarrowKeepsTheLine", 437, 1252, false, 48, 0},
    // During it, the sideways characters follow the set and the line stays.
    {"SidewaysToSixteenDots", 437, 1256, true, 48, 16},
    {"SidewaysToNarrowTakesTheLinesCharacterWidth", 437, 1252, true, 48, 12},
};

class CharacterSetChangeTest : public ::testing::TestWithParam<CharacterSetCase> {};

TEST_P(CharacterSetChangeTest, RefitsTheLineOrTheSidewaysCharacters) {
    const CharacterSetCase& c = GetParam();
    CRecLineFormat format = Paper576(c.from);
    if (c.sideways)
        format.BeginSideways();
    format.ChangeCharacterSet(c.to, c.sideways);
    EXPECT_EQ(format.CharacterSet(), c.to);
    EXPECT_EQ(format.RecLineChars(), c.recLineChars);
    EXPECT_EQ(format.SidewaysCharWidth(), c.sidewaysCharWidth);
    EXPECT_EQ(format.PaperWidth(), 576);
}

INSTANTIATE_TEST_SUITE_P(Cases, CharacterSetChangeTest, ::testing::ValuesIn(kCharacterSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecLineFormatTest, RecLineCharsTakesTheChosenFontAndARefusalKeepsTheLine) {
    CRecLineFormat format = Paper576();
    format.SetLineSpacing(60);
    ASSERT_TRUE(format.ChangeRecLineChars(64, false, 2000));
    EXPECT_EQ(format.RecLineChars(), 64);  // the 9-dot font
    EXPECT_EQ(format.RecLineWidth(), 64 * 9);
    EXPECT_EQ(format.RecLineSpacing(), CRecLineFormat::kDefaultLineSpacing);

    format.SetLineSpacing(60);
    EXPECT_FALSE(format.ChangeRecLineChars(73, false, 2000));  // beyond the 8-dot font's 72
    EXPECT_EQ(format.RecLineChars(), 64);
    EXPECT_EQ(format.RecLineWidth(), 64 * 9);
    EXPECT_EQ(format.RecLineSpacing(), CRecLineFormat::kDefaultLineSpacing);
}

struct SidewaysLineCase {
    const char* name;
    LONG requested;
    LONG pageModeAreaHeight;
    LONG sidewaysWidth;  // after the request, characters of 12 dots
};

const SidewaysLineCase kSidewaysLineCases[] = {
    {"AShorterLineKeepsTheWidth", 50, 2000, 1152},
    {"ALongerLineWidensIt", 120, 2000, 1440},
    {"NoFurtherThanThePageModeArea", 200, 2000, 2000},
    {"NorNarrowerThanTheWidthInEffect", 200, 1000, 1152},
};

class SidewaysLineTest : public ::testing::TestWithParam<SidewaysLineCase> {};

TEST_P(SidewaysLineTest, WidensTheSidewaysWidthWithinThePage) {
    const SidewaysLineCase& c = GetParam();
    CRecLineFormat format = Paper576();
    format.BeginSideways();
    ASSERT_EQ(format.SidewaysCharWidth(), 12);
    EXPECT_TRUE(format.ChangeRecLineChars(c.requested, true, c.pageModeAreaHeight));
    EXPECT_EQ(format.SidewaysWidth(), c.sidewaysWidth);
    EXPECT_EQ(format.RecLineChars(), 48);  // the receipt's own line is not touched
    format.EndSideways();
    EXPECT_EQ(format.SidewaysWidth(), 1152);
    EXPECT_EQ(format.SidewaysCharWidth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SidewaysLineTest, ::testing::ValuesIn(kSidewaysLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecLineFormatTest, SidewaysCharactersOf949AreAsWideAsTheLinesFont) {
    CRecLineFormat korean = Paper576(949);
    ASSERT_TRUE(korean.ChangeRecLineChars(32, false, 2000));  // the 18-dot font
    korean.BeginSideways();
    EXPECT_EQ(korean.SidewaysCharWidth(), 18);
    CRecLineFormat japanese = Paper576(932);
    japanese.BeginSideways();
    EXPECT_EQ(japanese.SidewaysCharWidth(), 24);
}

TEST(RecLineFormatTest, SpacingIsClampedToWhatTheCommandCarries) {
    CRecLineFormat format = Paper576();
    for (const auto& [asked, kept] : {std::pair{-5, 0}, {0, 0}, {255, 255}, {300, 255}}) {
        format.SetLineSpacing(asked);
        EXPECT_EQ(format.RecLineSpacing(), kept) << asked;
    }
}

TEST(RecLineFormatTest, SidewaysMaxCharsCountsTwelveDotsUntilSidewaysSetsAWidth) {
    CRecLineFormat format = Paper576(932);
    EXPECT_EQ(format.SidewaysMaxChars(), 1152 / 12);
    format.BeginSideways();
    EXPECT_EQ(format.SidewaysMaxChars(), 1152 / 24);
}

}  // namespace
}  // namespace qlpos::test
