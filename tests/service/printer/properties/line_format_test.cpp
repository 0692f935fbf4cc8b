// The character-set and line-format rules: the RecLineChars font table for each group of
// character sets, the code table and font commands' numbers, and the whole-item test of
// CharacterSetList.
#include <gtest/gtest.h>

#include "service/printer/line_format.h"

namespace {

// Runs the functions of line_format.h over tables of inputs and expected answers, with no printer
// and no state kept between tests. The tables rest on one relation: the character set decides
// which dot widths a character can have, and paper width divided by such a width gives the
// characters on a line. ChooseLineFormat goes from a requested count to a font's line, and
// FontSelection goes back from paper width and count to the font number. A change to the font
// widths therefore has to show in both tables.
struct LineCase {
    LONG characterSet;
    LONG paperWidth;
    LONG requested;
    bool accepted;
    LineFormat format;  // when accepted
};

// The smallest count that fits picks the font. Set 437 on 384 dots offers 384/12 = 32, 384/9 = 42
// and 384/8 = 48, so 33 gives the 42-character font with a width of 33 * 9 = 297 dots. A request
// for 49 fits none and is refused.
TEST(LineFormat, RecLineCharsPicksTheFontOfTheCharacterSet) {
    const LineCase cases[] = {
        // Single-byte sets: 12-, 9- and 8-dot fonts.
        {437, 384, 1, true, {32, 12, 24}},
        {437, 384, 32, true, {32, 384, 24}},
        {437, 384, 33, true, {42, 297, 24}},
        {437, 384, 40, true, {42, 360, 24}},
        {437, 384, 42, true, {42, 378, 24}},
        {437, 384, 45, true, {48, 360, 16}},
        {437, 384, 48, true, {48, 384, 16}},
        {437, 384, 49, false, {}},
        {1252, 576, 72, true, {72, 576, 16}},
        // Thai: no 8-dot font.
        {874, 384, 32, true, {32, 384, 24}},
        {874, 384, 42, true, {42, 378, 24}},
        {874, 384, 43, false, {}},
        // 16-dot sets.
        {720, 384, 20, true, {24, 320, 24}},
        {1256, 576, 36, true, {36, 576, 24}},
        {43, 384, 25, false, {}},
        {936, 384, 24, true, {24, 384, 16}},
        // 24-dot sets.
        {932, 576, 24, true, {24, 576, 24}},
        {950, 576, 10, true, {24, 240, 24}},
        {54936, 384, 17, false, {}},
        // 949: 24-, 18- and 16-dot fonts.
        {949, 576, 24, true, {24, 576, 24}},
        {949, 576, 30, true, {32, 540, 24}},
        {949, 576, 33, true, {36, 528, 24}},
        {949, 576, 37, false, {}},
        // Nothing to print on: not a line length.
        {437, 384, 0, false, {}},
        {437, 384, -3, false, {}},
    };
    for (const auto& c : cases) {
        // Starts from values that no accepted row expects, so a field left unset shows.
        LineFormat format{-1, -1, -1};
        EXPECT_EQ(ChooseLineFormat(c.characterSet, c.paperWidth, c.requested, &format), c.accepted)
            << c.characterSet << " " << c.paperWidth << " " << c.requested;
        // After a refusal just the return value is checked, not what became of format.
        if (c.accepted) {
            EXPECT_EQ(format.recLineChars, c.format.recLineChars) << c.requested;
            EXPECT_EQ(format.recLineWidth, c.format.recLineWidth) << c.requested;
            EXPECT_EQ(format.recLineHeight, c.format.recLineHeight) << c.requested;
        }
    }
}

// Sets without a table of their own expect the low byte of their number: 864 % 256 = 96, 42 stays
// 42 and -1 becomes 255.
TEST(LineFormat, CodeTableNumbers) {
    const std::pair<LONG, int> cases[] = {
        {437, 0},   {720, 40},    {737, 8},         {775, 11},   {850, 2},   {852, 6},   {855, 16},
        {857, 7},   {858, 15},    {860, 3},         {862, 10},   {863, 4},   {865, 5},   {866, 9},
        {874, 30},  {1250, 18},   {1251, 17},       {1252, 14},  {1253, 19}, {1254, 20}, {1255, 21},
        {1256, 43}, {1257, 23},   {1258, 22},       {28605, 13}, {932, 255}, {936, 255}, {949, 255},
        {950, 255}, {54936, 255}, {864, 864 % 256}, {42, 42},    {0, 0},     {-1, 255},
    };
    for (const auto& [set, table] : cases)
        EXPECT_EQ(CodeTableNumber(set), table) << set;
    EXPECT_TRUE(CodeTableResetsPrintMode(720));
    EXPECT_TRUE(CodeTableResetsPrintMode(936));
    EXPECT_TRUE(CodeTableResetsPrintMode(42));
    EXPECT_FALSE(CodeTableResetsPrintMode(949));
    EXPECT_FALSE(CodeTableResetsPrintMode(874));
    EXPECT_FALSE(CodeTableResetsPrintMode(437));
}

// Paper width divided by count gives the dots per character: for 949, 576/36 = 16 is font 2 and
// 576/32 = 18 is font 1. A width the set has no font for (384/48 = 8 under 949) and a count of
// zero or less give font 0.
TEST(LineFormat, FontFollowsTheCharacterWidth) {
    const std::tuple<LONG, LONG, LONG, int> cases[] = {
        {437, 384, 32, 0}, {437, 384, 42, 1},  {437, 384, 48, 2}, {437, 576, 64, 1},
        {949, 576, 36, 2}, {949, 576, 32, 1},  {949, 576, 24, 0}, {949, 384, 48, 0},
        {437, 384, 0, 0},  {437, 384, -48, 0},
    };
    for (const auto& [set, width, chars, font] : cases)
        EXPECT_EQ(FontSelection(set, width, chars), font) << set << " " << width << " " << chars;
}

// 43, 37 and 4 are pieces of 437 and must not match. Text after the number, as in 1252(Western),
// is allowed, and an empty list holds nothing.
TEST(LineFormat, CharacterSetMustBeAWholeItemOfTheList) {
    const std::tuple<const char16_t*, LONG, bool> cases[] = {
        {u"437,850", 437, true},
        {u"437,850", 850, true},
        {u"437,850", 43, false},
        {u"437,850", 37, false},
        {u"437,850", 4, false},
        {u"1437,437", 437, true},
        {u"437(USA),1252(Western)", 1252, true},
        {u"437", 437, true},
        {u"", 437, false},
        {u"437,-5", -5, true},
    };
    for (const auto& [list, set, expected] : cases)
        EXPECT_EQ(IsInCharacterSetList(list, set), expected) << WideToUtf8(list) << " " << set;
}

TEST(LineFormat, WidthGroups) {
    for (LONG set : {42, 43, 50, 720, 936, 1256})
        EXPECT_EQ(CharacterWidthGroup(set), CharWidthGroup::Dots16) << set;
    for (LONG set : {932, 949, 950, 54936})
        EXPECT_EQ(CharacterWidthGroup(set), CharWidthGroup::Dots24) << set;
    for (LONG set : {437, 874, 1252, 0})
        EXPECT_EQ(CharacterWidthGroup(set), CharWidthGroup::Narrow) << set;
}

}  // namespace
