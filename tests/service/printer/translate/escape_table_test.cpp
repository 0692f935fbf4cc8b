// Every escape sequence the printer knows: the bytes it sends and ValidateData's verdict, under
// the capabilities that decide it; then the table itself: no row hidden behind another, and
// every capability a verdict names really decides it.
#include <gtest/gtest.h>

#include <string>

#include "service/printer/translate/escape_sequence.h"
#include "service/printer/translate/escape_table.h"
#include "service/printer/translate/translate_escape.h"
#include "translate_test_support.h"

namespace qlpos::test {
namespace {

constexpr DWORD kAll = ESCAPE_CAP_ALL;
constexpr DWORD kNone = ESCAPE_CAP_NONE;

struct EscapeCase {
    const char* sequence;  // '^' = ESC
    DWORD caps;
    const char* bytes;  // hexadecimal
    LONG verdict;
};

std::string Reset() {
    return "1B 61 30 1D 21 00 1B 45 30 1B 2D 00 1D 42 00";
}

// RecLinesToPaperCut 4, MapMode dots; the character scale starts at normal size.
const EscapeCase kCases[] = {
    {"^|cA", kNone, "1B 61 31", 0},
    {"^|lA", kNone, "1B 61 30", 0},
    {"^|rA", kNone, "1B 61 32", 0},
    {"^|xA", kAll, "", 111},
    {"^|A", kAll, "", 111},
    {"^|1C", kNone, "1D 21 00", 0},
    {"^|2C", kAll, "1D 21 01", 0},
    {"^|2C", kAll & ~ESCAPE_CAP_REC_DWIDE, "1D 21 01", 111},
    {"^|3C", kAll, "1D 21 10", 0},
    {"^|3C", kAll & ~ESCAPE_CAP_REC_DHIGH, "1D 21 10", 111},
    {"^|4C", kAll, "1D 21 11", 0},
    {"^|4C", kAll & ~ESCAPE_CAP_REC_DWIDE_DHIGH, "1D 21 11", 111},
    {"^|12C", kAll, "", 111},  // sizes go by the number, not by the last digit
    {"^|0C", kAll, "", 111},
    {"^|hC", kNone, "1D 21 00", 0},
    {"^|1hC", kNone, "1D 21 00", 0},
    {"^|3hC", kNone, "1D 21 02", 0},
    {"^|8hC", kNone, "1D 21 07", 0},
    {"^|9hC", kNone, "1D 21 07", 106},
    {"^|300hC", kNone, "1D 21 07", 106},
    {"^|3vC", kNone, "1D 21 20", 0},
    {"^|9vC", kNone, "1D 21 70", 106},
    {"^|bC", kAll, "1B 45 31", 0},
    {"^|bC", kAll & ~ESCAPE_CAP_REC_BOLD, "1B 45 31", 111},
    {"^|!bC", kAll, "1B 45 30", 0},
    {"^|!bC", kNone, "1B 45 30", 111},
    {"^|tbC", kAll, "", 111},
    {"^|uC", kAll, "1B 2D 01", 0},
    {"^|1uC", kAll, "1B 2D 01", 0},
    {"^|2uC", kAll, "1B 2D 02", 0},
    {"^|3uC", kAll, "1B 2D 02", 106},
    {"^|3uC", kAll & ~ESCAPE_CAP_REC_UNDERLINE, "1B 2D 02", 111},
    {"^|!uC", kAll, "1B 2D 00", 0},
    {"^|!uC", kNone, "1B 2D 00", 111},
    {"^|rvC", kAll, "1D 42 01", 111},
    {"^|!rvC", kAll, "1D 42 00", 111},
    {"^|iC", kAll, "", 0},
    {"^|iC", kAll & ~ESCAPE_CAP_REC_ITALIC, "", 111},
    {"^|rC", kAll, "", 0},
    {"^|rC", kAll & ~ESCAPE_CAP_REC_2COLOR, "", 111},
    {"^|2fC", kAll, "", 111},
    {"^|tpC", kAll, "", 111},
    {"^|50sC", kAll, "", 111},
    {"^|5E", kNone, "", 0},
    {"^|E", kNone, "", 0},
    {"^|3lF", kNone, "1B 64 02", 0},
    {"^|lF", kNone, "1B 64 00", 0},
    {"^|1lF", kNone, "1B 64 00", 0},
    {"^|300lF", kNone, "1B 64 2B", 0},  // 299, low 8 bits
    {"^|uF", kNone, "1B 4A 01", 0},
    {"^|24uF", kNone, "1B 4A 18", 0},
    {"^|rF", kAll, "1B 42", 111},
    {"^|3rF", kAll, "1B 42 1B 42 1B 42", 111},
    {"^|99rF", kAll, "1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42", 111},
    {"^|3xF", kAll, "", 111},
    {"^|tL", kNone, "", 0},
    {"^|bL", kNone, "", 0},
    {"^|dL", kAll, "", 0},
    {"^|dL", kAll & ~ESCAPE_CAP_REC_RULED_LINE, "", 111},
    {"^|sL", kAll, "", 0},
    {"^|sL", kAll & ~ESCAPE_CAP_REC_STAMP, "", 111},
    {"^|xL", kAll, "", 111},
    {"^|N", kNone, "1B 61 30 1D 21 00 1B 45 30 1B 2D 00 1D 42 00", 0},
    {"^|P", kAll, "1D 56 00", 0},
    {"^|P", kAll & ~ESCAPE_CAP_REC_PAPERCUT, "1D 56 00", 111},
    {"^|0P", kAll, "1D 56 00", 0},
    {"^|1P", kAll, "1D 56 01", 106},
    {"^|50P", kAll, "1D 56 01", 106},
    {"^|89P", kAll, "1D 56 01", 106},
    {"^|90P", kAll, "1D 56 01", 0},
    {"^|100P", kAll, "1D 56 01", 0},
    {"^|50xP", kAll, "1D 56 01", 106},  // any other selector is the plain cut
    {"^|fP", kAll, "1B 64 04 1D 56 00", 0},
    {"^|fP", kAll & ~ESCAPE_CAP_REC_PAPERCUT, "1B 64 04 1D 56 00", 111},
    {"^|50fP", kAll, "1B 64 04 1D 56 01", 106},
    {"^|100fP", kAll, "1B 64 04 1D 56 01", 0},
    {"^|sP", kAll, "1B 64 04 1D 56 00", 0},
    {"^|sP", kAll & ~ESCAPE_CAP_REC_STAMP, "1B 64 04 1D 56 00", 111},
    {"^|0R", kAll, "", 0},
    {"^|0R", kAll & ~ESCAPE_CAP_REC_BARCODE, "", 111},
    {"^|1B", kAll, "", 0},
    {"^|20B", kAll, "", 0},
    {"^|0B", kAll, "", 111},
    {"^|21B", kAll, "", 111},
    {"^|1B", kAll & ~ESCAPE_CAP_REC_BITMAP, "", 111},
    {"^|D", kAll, "", 111},
    {"^|3G", kAll, "", 111},
    {"^|xZ", kAll, "", 111},
};

class EscapeTableTest : public TranslateTest {};

TEST_F(EscapeTableTest, EachSequenceSendsItsBytesAndGetsItsVerdict) {
    for (const EscapeCase& c : kCases) {
        SCOPED_TRACE(c.sequence);
        SetCharacterScale(0, 0);
        const Bytes sequence = Data(c.sequence);
        ASSERT_EQ(EscapeSequenceLength(sequence.data(), sequence.size()), sequence.size());
        const EscapeSettings settings = Settings(c.caps);
        const EscapeTranslation t = TranslateEscape(sequence.data(), sequence.size(), settings);
        EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + t.count), Hex(c.bytes));
        EXPECT_EQ(ValidateEscape(sequence.data(), sequence.size(), settings), c.verdict);
        // The verdict over data that holds only this sequence is the same.
        EXPECT_EQ(ValidateEscapes(sequence.data(), sequence.size(), settings), c.verdict);
    }
}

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
        {PTR_MM_DOTS, "^|300uF", 44},      // low 8 bits of 300
        {99, "^|5uF", 0xFF},               // -1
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
    settings.recLinesToPaperCut = 0x104;
    const Bytes sequence = Data("^|fP");
    const EscapeTranslation t = TranslateEscape(sequence.data(), sequence.size(), settings);
    EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + t.count), Hex("1B 64 04 1D 56 00"));
}

TEST_F(EscapeTableTest, ScaleSequencesKeepTheOtherMagnification) {
    const EscapeSettings settings = Settings(kAll);
    auto translate = [&](const char* text) {
        const Bytes s = Data(text);
        const EscapeTranslation t = TranslateEscape(s.data(), s.size(), settings);
        return Bytes(t.bytes.begin(), t.bytes.begin() + t.count);
    };
    EXPECT_EQ(translate("^|2C"), Hex("1D 21 01"));
    EXPECT_EQ(translate("^|3vC"), Hex("1D 21 21"));
    EXPECT_EQ(translate("^|5hC"), Hex("1D 21 24"));
    EXPECT_EQ(CharacterSizeByte(), 0x24);
    EXPECT_EQ(translate("^|N"), Hex(Reset()));
    EXPECT_EQ(CharacterSizeByte(), 0x00);
    EXPECT_EQ(translate("^|2vC"), Hex("1D 21 10"));
    EXPECT_EQ(translate("^|1C"), Hex("1D 21 00"));
}

TEST_F(EscapeTableTest, ValidationLeavesTheScaleAlone) {
    const Bytes s = Data("^|4C^|8hC");
    EXPECT_EQ(ValidateEscapes(s.data(), s.size(), Settings(kAll)), OPOS_SUCCESS);
    EXPECT_EQ(CharacterSizeByte(), 0x00);
}

TEST_F(EscapeTableTest, EveryRowsExampleReachesThatRow) {
    for (const EscapeRule& rule : EscapeTable()) {
        SCOPED_TRACE(rule.name);
        const Bytes example = Data(rule.example);
        ASSERT_EQ(example[0], 0x1B);
        ASSERT_EQ(EscapeSequenceLength(example.data(), example.size()), example.size());
        EXPECT_EQ(FindEscapeRule(example.data(), example.size()), &rule);
    }
}

TEST_F(EscapeTableTest, TheCapabilityARowNamesDecidesItsVerdict) {
    for (const EscapeRule& rule : EscapeTable()) {
        SCOPED_TRACE(rule.name);
        const Bytes example = Data(rule.example);
        const LONG with = ValidateEscape(example.data(), example.size(), Settings(kAll));
        const LONG without =
            ValidateEscape(example.data(), example.size(), Settings(kAll & ~rule.cap));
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
    const Bytes huge = Data("99999999999999999999");
    EXPECT_EQ(ParseEscapeNumber(huge.data(), huge.size()), 0xFFFFFFFFu);
}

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
