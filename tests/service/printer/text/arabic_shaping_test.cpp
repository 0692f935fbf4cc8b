/*
 * Runs a table of logical-order strings through ShapeArabic and compares each result with the
 * presentation forms expected from left to right on paper. It then checks MapArabicBytes one
 * character at a time, and once on shaped output, where shaping comes first and mapping second.
 * Strings are compared as hexadecimal text made by Hex. The cases share no state, so rows can be
 * added or moved freely.
 */
#include "service/printer/text/arabic_shaping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Writes each UTF-16 unit as four hexadecimal digits, with a space before all but the first: FEFB
// and a line feed give "FEFB 000A". A failed comparison then shows control characters and
// look-alike letter forms plainly.
std::string Hex(WStringView text) {
    std::string out;
    // A space, four digits and the terminator take six of these eight bytes.
    char unit[8];
    for (const WCHAR c : text) {
        std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", c);
        out += unit;
    }
    return out;
}

// Both strings are plain pointers and end at their first NUL, so a row can't hold an embedded one.
struct ShapingCase {
    const char* name;
    const char16_t* text;      // logical order
    const char16_t* expected;  // left to right as printed
};

// Letters: alef 0627, beh 0628, teh 062A, reh 0631, seen 0633, sheen 0634, kaf 0643,
// lam 0644, meem 0645, yeh 064A, tatweel 0640.
const ShapingCase kShapingCases[] = {
    // The documented examples.
    {"beh yeh teh", u"\u0628\u064A\u062A", u"\uFE96\uFEF4\uFE91"},
    {"alef beh beh alef", u"\u0627\u0628\u0628\u0627", u"\uFE8E\uFE92\uFE91\u0627"},
    {"Latin prefix", u"abc \u0628\u064A\u062A", u"abc \uFE96\uFEF4\uFE91"},
    {"digits after", u"\u0628\u064A\u062A 123", u"\uFE96\uFEF4\uFE91 123"},
    {"line feed after", u"\u0628\u064A\u062A\n", u"\uFE96\uFEF4\uFE91\n"},
    {"lam alef alone", u"\u0644\u0627", u"\uFEFB"},
    {"seen lam alef meem", u"\u0633\u0644\u0627\u0645", u"\uFEE3\uFEFC\uFEB3"},
    {"meem lam alef", u"\u0645\u0644\u0627", u"\uFEFC\uFEE3"},
    {"two words", u"\u0644\u0627 \u0634\u0643\u0631\u0627", u"\u0627\uFEAE\uFEDC\uFEB7 \uFEFB"},

    // Shaping positions.
    {"one letter stays as it is", u"\u0628", u"\u0628"},
    {"lam last forms no ligature", u"\u0628\u0644", u"\uFEDE\uFE91"},
    {"right-joining after right-joining stays plain", u"\u0627\u0631\u0628", u"\u0628\u0631\u0627"},
    {"letter outside the table keeps its place", u"\u0628\u0640\u062A", u"\uFE96\u0640\uFE91"},
    {"lam alef after right-joining is isolated", u"\u0627\u0644\u0627", u"\uFEFB\u0627"},
    {"lam alef madda, hamza above, hamza below", u"\u0644\u0622 \u0644\u0623 \u0644\u0625",
     u"\uFEF9 \uFEF7 \uFEF5"},
    {"lam alef before Latin takes the final form", u"\u0644\u0627x", u"\uFEFCx"},
    {"a line feed after lam alef ends the word", u"\u0644\u0627\n", u"\uFEFB\n"},
    {"so does a carriage return", u"\u0644\u0627\r\n", u"\uFEFB\r\n"},
    {"lam waw forms no ligature", u"\u0644\u0648", u"\uFEEE\uFEDF"},

    // Reordering.
    {"no Arabic comes back unchanged", u"abc 123\n", u"abc 123\n"},
    {"words swap", u"\u0628\u064A \u062A\u0628", u"\uFE90\uFE97 \uFEF2\uFE91"},
    {"number between words keeps its order", u"\u0628\u064A 12 \u062A\u0628",
     u"\uFE90\uFE97 12 \uFEF2\uFE91"},
    {"spaces after Arabic stay at the end", u"\u0628\u064A  ", u"\uFEF2\uFE91  "},
    {"spaces around a final number", u"\u0628\u064A  12 ", u"\uFEF2\uFE91   12"},
    {"lines are one paragraph", u"\u0628\u064A\n\u062A\u0628", u"\uFE90\uFE97\n\uFEF2\uFE91"},
    {"characters between Latin-1 and Arabic go with the neutral text", u"\u0628\u064A \u00E9\u0100",
     u"\uFEF2\uFE91 \u00E9\u0100"},
};

// In "beh yeh teh" the letters take the initial, medial and final forms FE91, FEF4 and FE96, and
// the run is then reversed for printing.
TEST(ShapeArabic, ShapesAndReorders) {
    for (const ShapingCase& c : kShapingCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(ShapeArabic(c.text)), Hex(c.expected));
    }
}

// Rows sit on both sides of the range edges: 063A gives CD but 063B gives 3F, the "?" that
// replaces a character without a table byte.
TEST(MapArabicBytes, OneTableBytePerCharacter) {
    const struct {
        WCHAR c;
        BYTE byte;
    } cases[] = {
        {0x0000, 0x00}, {0x001B, 0x1B}, {u'A', 0x41},   {0x007F, 0x7F}, {0x0080, 0x3F},
        {0x00E9, 0x3F}, {0x060C, 0x2C}, {0x061B, 0x3B}, {0x0621, 0x80}, {0x0622, 0x81},
        {0x0627, 0x8D}, {0x063A, 0xCD}, {0x063B, 0x3F}, {0x0640, 0x3F}, {0x0641, 0xD1},
        {0x064A, 0xF1}, {0x064B, 0x3F}, {0x0660, 0x3F}, {0xFE7F, 0x3F}, {0xFE80, 0x80},
        {0xFEFC, 0xFC}, {0xFEFD, 0x3F}, {0xD800, 0x3F},
    };
    for (const auto& c : cases) {
        // The cast makes the trace show the code as a decimal number, 1569 for 0621.
        SCOPED_TRACE(static_cast<int>(c.c));
        // The explicit length of 1 is needed because the character has no terminator after it and
        // may itself be 0000.
        EXPECT_EQ(MapArabicBytes(WStringView(&c.c, 1)), std::vector<BYTE>{c.byte});
    }
}

// Shaping gives FE8E FE92 FE91 0627. The first three map to their low bytes, while the plain alef
// goes through the letter range to 8D.
TEST(MapArabicBytes, ShapedExampleReachesThePrinterTable) {
    EXPECT_EQ(MapArabicBytes(ShapeArabic(u"\u0627\u0628\u0628\u0627")),
              (std::vector<BYTE>{0x8E, 0x92, 0x91, 0x8D}));
}

}  // namespace
