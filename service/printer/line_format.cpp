/*
 * Turns a character set and a paper width in dots into the numbers the printer commands carry and
 * the line sizes the service object keeps. ChooseLineFormat takes the fonts from RuleFor and picks
 * the first whose line holds the request. FontSelection is later given only the resulting
 * characters per line and works back to the font by division, so the widths in the two must change
 * together.
 */
#include "service/printer/line_format.h"

#include <array>
#include <string>

namespace {

struct CodeTable {
    LONG characterSet;
    BYTE table;
};

// Lies above kFirstTableWithoutPrintMode, which is why CodeTableResetsPrintMode has to name 949 to
// leave it out.
constexpr BYTE kDoubleByteTable = 255;
constexpr BYTE kFirstTableWithoutPrintMode = 40;

constexpr std::array<CodeTable, 31> kCodeTables = {{
    {437, 0},
    {720, 40},
    {737, 8},
    {775, 11},
    {850, 2},
    {852, 6},
    {855, 16},
    {857, 7},
    {858, 15},
    {860, 3},
    {862, 10},
    {863, 4},
    {865, 5},
    {866, 9},
    {874, 30},
    {1250, 18},
    {1251, 17},
    {1252, 14},
    {1253, 19},
    {1254, 20},
    {1255, 21},
    {1256, 43},
    {1257, 23},
    {1258, 22},
    {28605, 13},
    {932, kDoubleByteTable},
    {936, kDoubleByteTable},
    {949, kDoubleByteTable},
    {950, kDoubleByteTable},
    {54936, kDoubleByteTable},
    {0, 0},
}};

// One font a rule offers: lines of up to paperWidth / charWidth characters.
struct Font {
    LONG charWidth;
    LONG lineHeight;
};

// The fonts of a rule, narrowest line first; the last one's line is the longest accepted.
struct FontRule {
    // Entries from count on are zero, and dividing by their charWidth would be a division by zero.
    std::array<Font, 3> fonts;
    size_t count;
};

// Where several fonts are offered, a font's position is the number FontSelection returns for its
// width: 12, 9 and 8 dots, or 24, 18 and 16 under 949, give 0, 1 and 2.
FontRule RuleFor(LONG characterSet) {
    switch (characterSet) {
        case 42:
        case 43:
        case 50:
        case 720:
        case 1256:
            return {{{{16, 24}}}, 1};
        case 936:
            return {{{{16, 16}}}, 1};
        case 932:
        case 950:
        case 54936:
            return {{{{24, 24}}}, 1};
        case 949:
            return {{{{24, 24}, {18, 24}, {16, 24}}}, 3};
        case 874:
            return {{{{12, 24}, {9, 24}}}, 2};
        default:
            return {{{{12, 24}, {9, 24}, {8, 16}}}, 3};
    }
}

}  // namespace

CharWidthGroup CharacterWidthGroup(LONG characterSet) {
    switch (characterSet) {
        case 42:
        case 43:
        case 50:
        case 720:
        case 936:
        case 1256:
            return CharWidthGroup::Dots16;
        case 932:
        case 949:
        case 950:
        case 54936:
            return CharWidthGroup::Dots24;
        default:
            return CharWidthGroup::Narrow;
    }
}

LONG GroupCharWidth(CharWidthGroup group) {
    switch (group) {
        case CharWidthGroup::Dots16:
            return 16;
        case CharWidthGroup::Dots24:
            return 24;
        default:
            return 0;
    }
}

BYTE CodeTableNumber(LONG characterSet) {
    for (const CodeTable& entry : kCodeTables) {
        if (entry.characterSet == characterSet && entry.characterSet != 0)
            return entry.table;
    }
    // 42 is not in the table and goes out as 42; 1200 would give 176.
    return static_cast<BYTE>(characterSet & 0xFF);
}

bool CodeTableResetsPrintMode(LONG characterSet) {
    return CodeTableNumber(characterSet) >= kFirstTableWithoutPrintMode && characterSet != 949;
}

BYTE FontSelection(LONG characterSet, LONG paperWidth, LONG recLineChars) {
    if (recLineChars <= 0)
        return 0;
    // The remainder is dropped: 384 dots at 42 characters give 9, the 9-dot font.
    const LONGLONG width = LONGLONG{paperWidth} / recLineChars;
    if (characterSet == 949)
        return width == 16 ? 2 : width == 18 ? 1 : 0;
    return width == 8 ? 2 : width == 9 ? 1 : 0;
}

bool IsInCharacterSetList(WStringView list, LONG characterSet) {
    const std::string digits = std::to_string(characterSet);
    const WString number(digits.begin(), digits.end());
    const auto isDigit = [](WCHAR c) { return c >= u'0' && c <= u'9'; };
    // A hit inside a longer number does not end the search: for 850 in "1850,850" the hit at 1
    // follows a digit, and the one at 5 is accepted.
    for (size_t at = list.find(number); at != WStringView::npos; at = list.find(number, at + 1)) {
        const size_t end = at + number.size();
        const bool digitBefore = at > 0 && isDigit(list[at - 1]);
        const bool digitAfter = end < list.size() && isDigit(list[end]);
        if (!digitBefore && !digitAfter)
            return true;
    }
    return false;
}

// On 384 dots with fonts of 12, 9 and 8 dots, a request for 40 passes over 32 characters and takes
// 42: recLineChars is 42, recLineWidth 40 * 9 = 360. A refused request leaves format as it was.
bool ChooseLineFormat(LONG characterSet, LONG paperWidth, LONG requested, LineFormat* format) {
    const FontRule rule = RuleFor(characterSet);
    const LONG longest = paperWidth / rule.fonts[rule.count - 1].charWidth;
    if (requested <= 0 || requested > longest)
        return false;
    for (size_t i = 0; i < rule.count; ++i) {
        const Font& font = rule.fonts[i];
        const LONG lineChars = paperWidth / font.charWidth;
        if (requested <= lineChars || i + 1 == rule.count) {
            *format = {lineChars, requested * font.charWidth, font.lineHeight};
            return true;
        }
    }
    return false;
}
