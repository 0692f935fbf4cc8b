// Every escape sequence the printer knows: the bytes it sends and ValidateData's verdict, under
// the capabilities that decide it; then the table itself: no row hidden behind another, and
// every capability a verdict names really decides it.
#include <gtest/gtest.h>

#include <string>

#include "service/printer/translate/escape_sequence.h"
#include "service/printer/translate/escape_table.h"
#include "service/printer/translate/translate_escape.h"
#include "tests/service/printer/translate/escape_cases.h"
#include "translate_test_support.h"

namespace qlpos::test {
namespace {

// Adds nothing to TranslateTest; the derived class only gives these tests a suite name of their
// own.
class EscapeTableTest : public TranslateTest {};

// Bytes and verdict are checked independently, since a sequence can fail validation and still
// translate: ^|9hC sends 1D 21 07 and has the verdict 106.
TEST_F(EscapeTableTest, EachSequenceSendsItsBytesAndGetsItsVerdict) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.sequence);
        // The scale belongs to the process, and a size byte carries both magnifications, so one
        // row would leak into the next. Without this, ^|3hC after ^|4C would send 12 as its size
        // byte, not 02.
        SetCharacterScale(0, 0);
        const Bytes sequence = Data(c.sequence);
        // The later checks pass the full size on, so they mean nothing if the sequence ends
        // elsewhere; the test stops here in that case.
        ASSERT_EQ(EscapeSequenceLength(sequence.data(), sequence.size()), sequence.size());
        const EscapeSettings settings = Settings(c.caps);
        const EscapeTranslation t = TranslateEscape(sequence.data(), sequence.size(), settings);
        // Only the first count entries of the translation's buffer belong to the result.
        EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + t.count), Hex(c.bytes));
        EXPECT_EQ(ValidateEscape(sequence.data(), sequence.size(), settings), c.verdict);
        // The verdict over data that holds only this sequence is the same.
        EXPECT_EQ(ValidateEscapes(sequence.data(), sequence.size(), settings), c.verdict);
    }
}

// The feed command has a single byte for the dots, so each converted value keeps its low 8 bits.
// 4229166 is 16520 times 256 plus 46, which leaves 2E. A map mode outside the known ones converts
// to -1, hence FF.
TEST_F(EscapeTableTest, FeedUnitsConvertTheMapModeWithTheResolution) {
    struct Case {
        LONG mapMode;
        const char* sequence;
        BYTE dots;
    } cases[] = {
        {PTR_MM_TWIPS, "^|1440uF", 203},   // an inch
        {PTR_MM_ENGLISH, "^|100uF", 20},   // 20.3 dots, truncated
        {PTR_MM_METRIC, "^|254uF", 20},    // a millimetre is 8 dots
        {PTR_MM_METRIC, "^|2540uF", 203},  // 203 dots
        // 30000000 x 203 needs more than 32 bits: 4229166 dots, as the properties convert.
        {PTR_MM_TWIPS, "^|30000000uF", 0x2E},
        {PTR_MM_DOTS, "^|300uF", 44},  // low 8 bits of 300
        {99, "^|5uF", 0xFF},           // -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        EscapeSettings settings = Settings(kAll);
        settings.mapMode = c.mapMode;
        const Bytes sequence = Data(c.sequence);
        const EscapeTranslation t = TranslateEscape(sequence.data(), sequence.size(), settings);
        EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + t.count), (Bytes{0x1B, 0x4A, c.dots}));
    }
}

TEST_F(EscapeTableTest, FeedAndCutTakeTheLinesToThePaperCutterLow8Bits) {
    EscapeSettings settings = Settings(kAll);
    // 260 lines: the low byte is 04, so the feed looks the same as for a setting of 4.
    settings.recLinesToPaperCut = 0x104;
    const Bytes sequence = Data("^|fP");
    const EscapeTranslation t = TranslateEscape(sequence.data(), sequence.size(), settings);
    EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + t.count), Hex("1B 64 04 1D 56 00"));
}

// The low four bits of the size byte hold the horizontal scale and the high four the vertical one,
// each less one. ^|3vC therefore turns 01 into 21, and ^|5hC turns that into 24.
TEST_F(EscapeTableTest, ScaleSequencesKeepTheOtherMagnification) {
    const EscapeSettings settings = Settings(kAll);
    auto translate = [&](const char* text) {
        const Bytes s = Data(text);
        const EscapeTranslation t = TranslateEscape(s.data(), s.size(), settings);
        return Bytes(t.bytes.begin(), t.bytes.begin() + t.count);
    };
    // The order of these calls matters, as each starts from the scale the one before it left. ^|N
    // clears both halves, so ^|2vC afterwards gives 10.
    EXPECT_EQ(translate("^|2C"), Hex("1D 21 01"));
    EXPECT_EQ(translate("^|3vC"), Hex("1D 21 21"));
    EXPECT_EQ(translate("^|5hC"), Hex("1D 21 24"));
    EXPECT_EQ(CharacterSizeByte(), 0x24);
    EXPECT_EQ(translate("^|N"), ResetBytes());
    EXPECT_EQ(CharacterSizeByte(), 0x00);
    EXPECT_EQ(translate("^|2vC"), Hex("1D 21 10"));
    EXPECT_EQ(translate("^|1C"), Hex("1D 21 00"));
}

// Translating this data would leave 17: ^|4C sets 11, then ^|8hC replaces the low half with 7.
// Validation must return its verdict without that effect.
TEST_F(EscapeTableTest, ValidationLeavesTheScaleAlone) {
    const Bytes s = Data("^|4C^|8hC");
    EXPECT_EQ(ValidateEscapes(s.data(), s.size(), Settings(kAll)), OPOS_SUCCESS);
    EXPECT_EQ(CharacterSizeByte(), 0x00);
}

TEST_F(EscapeTableTest, EveryRowsExampleReachesThatRow) {
    // Taken by reference because the check below compares addresses; a copy of the row would never
    // be equal.
    for (const EscapeRule& rule : EscapeTable()) {
        SCOPED_TRACE(rule.name);
        const Bytes example = Data(rule.example);
        ASSERT_EQ(example[0], 0x1B);
        ASSERT_EQ(EscapeSequenceLength(example.data(), example.size()), example.size());
        // Comparing addresses, not contents, catches an earlier row that also matches the example
        // and hides this one.
        EXPECT_EQ(FindEscapeRule(example.data(), example.size()), &rule);
    }
}

// Removing one capability must turn success into failure. The example of a row that names a
// capability therefore needs a number in range, since an illegal one would fail even with
// everything enabled.
TEST_F(EscapeTableTest, TheCapabilityARowNamesDecidesItsVerdict) {
    for (const EscapeRule& rule : EscapeTable()) {
        SCOPED_TRACE(rule.name);
        const Bytes example = Data(rule.example);
        const LONG with = ValidateEscape(example.data(), example.size(), Settings(kAll));
        const LONG without =
            ValidateEscape(example.data(), example.size(), Settings(kAll & ~rule.cap));
        // With no capability named, the two verdicts must agree, and the row's own verdict field
        // says which one it is.
        if (rule.cap == ESCAPE_CAP_NONE) {
            EXPECT_EQ(with, without);
            EXPECT_EQ(with,
                      rule.verdict == EscapeVerdict::Unsupported ? OPOS_E_FAILURE : OPOS_SUCCESS);
        } else {
            EXPECT_EQ(with, OPOS_SUCCESS);
            EXPECT_EQ(without, OPOS_E_FAILURE);
        }
    }
}

// Characters before the run are skipped and digits after it are ignored, so ^|1x23P gives 1. A
// sequence without digits gives 0.
TEST_F(EscapeTableTest, NumbersAreTheFirstRunOfDigits) {
    struct Case {
        const char* sequence;
        DWORD number;
    } cases[] = {
        {"^|N", 0},     {"^|3lF", 3},   {"^|!12uC", 12},
        {"^|1x23P", 1}, {"^|0007E", 7}, {"^|9999999E", 9999999},
    };
    for (const Case& c : cases) {
        const Bytes s = Data(c.sequence);
        EXPECT_EQ(ParseEscapeNumber(s.data(), s.size()), c.number) << c.sequence;
    }
    // Twenty nines don't fit in 32 bits. The value stops at the largest DWORD and doesn't wrap to
    // a small number that could pass as valid.
    const Bytes huge = Data("99999999999999999999");
    EXPECT_EQ(ParseEscapeNumber(huge.data(), huge.size()), 0xFFFFFFFFu);
}

// The ten bytes include ESC and the bar: ^|1234567E just fits, and one more digit gives 0. Data
// that runs out before a capital gives 0 too.
TEST_F(EscapeTableTest, ASequenceEndsAtItsFirstCapitalWithinTenBytes) {
    struct Case {
        const char* data;
        std::size_t length;
    } cases[] = {
        {"^|N", 3},  {"^|bCabc", 4}, {"^|1234567E", 10}, {"^|12345678E", 0}, {"^|abcdefgh", 0},
        {"^|12", 0}, {"^|", 0},      {"^|!rvCrest", 6},  {"^|1^|bC", 7},  // up to the first
                                                                          // capital, whatever lies
                                                                          // between
    };
    for (const Case& c : cases) {
        const Bytes s = Data(c.data);
        EXPECT_EQ(EscapeSequenceLength(s.data(), s.size()), c.length) << c.data;
    }
}

}  // namespace
}  // namespace qlpos::test
