/*
 * Maps an escape sequence to the rule that describes it, using one constant table searched from
 * top to bottom. A sequence is first split into parts, and the first row whose conditions all hold
 * wins, so row order is part of the meaning: within a family the narrow rows stand above the broad
 * ones, and the row that accepts everything stands last. Moving a broad row up would hide the rows
 * below it that it also matches. The table is never modified, so lookups share no changing state.
 */
#include "service/printer/translate/escape_table.h"

namespace {

using A = EscapeAction;
using V = EscapeVerdict;
// Matches skips the comparison for a field holding this value. In the family column only the last
// row uses it, which is why an unlisted final letter such as the one in ESC|D ends there.
constexpr char kAny = kAnyByte;
// Makes the row's number count: the selector must be a digit and the parsed number must equal the
// row's. In rows without this selector the number column is not compared.
constexpr char kDigit = kDigitSelector;

// Rows that need no command bytes.
constexpr std::array<BYTE, 3> kNone = {0, 0, 0};

// clang-format off
constexpr EscapeRule kTable[] = {
    // name          family sel     before negated num action                 bytes               n  verdict               cap                          example
    {"ESC|cA",       'A',   'c',    kAny,  false, 0, A::Fixed,               {0x1B, 0x61, 0x31}, 3, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|cA"},
    {"ESC|lA",       'A',   'l',    kAny,  false, 0, A::Fixed,               {0x1B, 0x61, 0x30}, 3, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|lA"},
    {"ESC|rA",       'A',   'r',    kAny,  false, 0, A::Fixed,               {0x1B, 0x61, 0x32}, 3, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|rA"},
    {"ESC|...A",     'A',   kAny,   kAny,  false, 0, A::Drop,                kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|xA"},

    {"ESC|#B",       'B',   kAny,   kAny,  false, 0, A::StoredBitmap,        kNone,              0, V::BitmapNumber,      ESCAPE_CAP_REC_BITMAP,       "\x1b|1B"},

    {"ESC|1C",       'C',   kDigit, kAny,  false, 1, A::CharacterSize,       {0, 0, 0},          0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|1C"},
    {"ESC|2C",       'C',   kDigit, kAny,  false, 2, A::CharacterSize,       {1, 0, 0},          0, V::Capability,        ESCAPE_CAP_REC_DWIDE,        "\x1b|2C"},
    {"ESC|3C",       'C',   kDigit, kAny,  false, 3, A::CharacterSize,       {0, 1, 0},          0, V::Capability,        ESCAPE_CAP_REC_DHIGH,        "\x1b|3C"},
    {"ESC|4C",       'C',   kDigit, kAny,  false, 4, A::CharacterSize,       {1, 1, 0},          0, V::Capability,        ESCAPE_CAP_REC_DWIDE_DHIGH,  "\x1b|4C"},
    {"ESC|#hC",      'C',   'h',    kAny,  false, 0, A::ScaleHorizontal,     kNone,              0, V::ScaleNumber,       ESCAPE_CAP_NONE,             "\x1b|2hC"},
    {"ESC|tbC",      'C',   'b',    't',   false, 0, A::Drop,                kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|tbC"},
    {"ESC|!bC",      'C',   'b',    kAny,  true,  0, A::Fixed,               {0x1B, 0x45, 0x30}, 3, V::Capability,        ESCAPE_CAP_REC_BOLD,         "\x1b|!bC"},
    {"ESC|bC",       'C',   'b',    kAny,  false, 0, A::Fixed,               {0x1B, 0x45, 0x31}, 3, V::Capability,        ESCAPE_CAP_REC_BOLD,         "\x1b|bC"},
    {"ESC|!uC",      'C',   'u',    kAny,  true,  0, A::Fixed,               {0x1B, 0x2D, 0x00}, 3, V::UnderlineNumber,   ESCAPE_CAP_REC_UNDERLINE,    "\x1b|!uC"},
    {"ESC|#uC",      'C',   'u',    kAny,  false, 0, A::Underline,           kNone,              0, V::UnderlineNumber,   ESCAPE_CAP_REC_UNDERLINE,    "\x1b|2uC"},
    {"ESC|!rvC",     'C',   'v',    'r',   true,  0, A::Fixed,               {0x1D, 0x42, 0x00}, 3, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|!rvC"},
    {"ESC|rvC",      'C',   'v',    'r',   false, 0, A::Fixed,               {0x1D, 0x42, 0x01}, 3, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|rvC"},
    {"ESC|#vC",      'C',   'v',    kAny,  false, 0, A::ScaleVertical,       kNone,              0, V::ScaleNumber,       ESCAPE_CAP_NONE,             "\x1b|2vC"},
    {"ESC|iC",       'C',   'i',    kAny,  false, 0, A::Drop,                kNone,              0, V::Capability,        ESCAPE_CAP_REC_ITALIC,       "\x1b|iC"},
    {"ESC|rC",       'C',   'r',    kAny,  false, 0, A::Drop,                kNone,              0, V::Capability,        ESCAPE_CAP_REC_2COLOR,       "\x1b|rC"},
    {"ESC|...C",     'C',   kAny,   kAny,  false, 0, A::Drop,                kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|tpC"},

    {"ESC|#E",       'E',   kAny,   kAny,  false, 0, A::EmbeddedData,        kNone,              0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|0E"},

    {"ESC|#lF",      'F',   'l',    kAny,  false, 0, A::FeedLines,           kNone,              0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|3lF"},
    {"ESC|#uF",      'F',   'u',    kAny,  false, 0, A::FeedUnits,           kNone,              0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|3uF"},
    {"ESC|#rF",      'F',   'r',    kAny,  false, 0, A::ReverseFeed,         kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|2rF"},
    {"ESC|...F",     'F',   kAny,   kAny,  false, 0, A::Drop,                kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|3xF"},

    {"ESC|tL",       'L',   't',    kAny,  false, 0, A::TopLogo,             kNone,              0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|tL"},
    {"ESC|bL",       'L',   'b',    kAny,  false, 0, A::BottomLogo,          kNone,              0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|bL"},
    {"ESC|dL",       'L',   'd',    kAny,  false, 0, A::Drop,                kNone,              0, V::Capability,        ESCAPE_CAP_REC_RULED_LINE,   "\x1b|dL"},
    {"ESC|sL",       'L',   's',    kAny,  false, 0, A::Drop,                kNone,              0, V::Capability,        ESCAPE_CAP_REC_STAMP,        "\x1b|sL"},
    {"ESC|...L",     'L',   kAny,   kAny,  false, 0, A::Drop,                kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|xL"},

    {"ESC|N",        'N',   kAny,   kAny,  false, 0, A::Reset,               kNone,              0, V::Accept,            ESCAPE_CAP_NONE,             "\x1b|N"},

    {"ESC|#fP",      'P',   'f',    kAny,  false, 0, A::FeedAndCut,          kNone,              0, V::Cut,               ESCAPE_CAP_REC_PAPERCUT,     "\x1b|fP"},
    {"ESC|#sP",      'P',   's',    kAny,  false, 0, A::FeedAndCut,          kNone,              0, V::CutAndStamp,       ESCAPE_CAP_REC_PAPERCUT,     "\x1b|sP"},
    {"ESC|#P",       'P',   kAny,   kAny,  false, 0, A::Cut,                 kNone,              0, V::Cut,               ESCAPE_CAP_REC_PAPERCUT,     "\x1b|P"},

    {"ESC|#R",       'R',   kAny,   kAny,  false, 0, A::Barcode,             kNone,              0, V::Capability,        ESCAPE_CAP_REC_BARCODE,      "\x1b|0R"},

    {"ESC|...",      kAny,  kAny,   kAny,  false, 0, A::Drop,                kNone,              0, V::Unsupported,       ESCAPE_CAP_NONE,             "\x1b|D"},
};
// clang-format on

bool IsDecimalDigit(char c) {
    // A byte of 0x80 or above fails here whether char is signed or not: it becomes either negative
    // or larger than '9'.
    return c >= '0' && c <= '9';
}

// Tests one row on its own and knows nothing of better matches elsewhere; choosing between several
// matching rows is left to the search order in FindEscapeRule.
bool Matches(const EscapeRule& rule, const EscapeParts& parts) {
    if (rule.family != kAnyByte && rule.family != parts.family)
        return false;
    if (rule.selector == kDigitSelector) {
        // Both conditions are needed. ESC|12C has selector '2' but number 12, so it misses the
        // ESC|2C row, and ESC|2hC has number 2 but selector 'h'. ESC|5C passes the digit test,
        // equals none of the numbers 1 to 4, and falls through to ESC|...C.
        if (!IsDecimalDigit(parts.selector) || parts.number != rule.number)
            return false;
    } else if (rule.selector != kAnyByte && rule.selector != parts.selector) {
        return false;
    }
    // Separates two-letter selectors from one-letter ones: ESC|rvC has 'r' here and takes the
    // reverse-video row, while ESC|2vC has '2' and goes on to ESC|#vC.
    if (rule.before != kAnyByte && rule.before != parts.before)
        return false;
    // One-sided: a negated row demands the mark, but a plain row accepts sequences with or without
    // it. ESC|!bC therefore also fits the ESC|bC row and gets its own bytes only because its row
    // comes first. ESC|!iC, which has no negated row, is taken by ESC|iC.
    return !rule.negated || parts.negated;
}

}  // namespace

// The span views the static table itself, in search order, so it stays valid for the whole run and
// nothing has to be freed.
std::span<const EscapeRule> EscapeTable() {
    return kTable;
}

// The result points into the static table, so callers can keep it but must not delete it. ESC|75P
// shows the fall-through: its selector '5' fits neither 'f' nor 's', so it reaches ESC|#P.
const EscapeRule* FindEscapeRule(const EscapeParts& parts) {
    for (const EscapeRule& rule : kTable) {
        if (Matches(rule, parts))
            return &rule;
    }
    // The last row has no condition that can fail, so the loop already returns for every input.
    // This line gives the same row and keeps the result non-null; both rely on the catch-all
    // staying last.
    return &kTable[std::size(kTable) - 1];
}

// The length must be at least 3, as EscapeSequenceLength gives for a well-formed sequence. Its 0
// for a malformed one has to be handled before this call, because SplitEscape reads the third byte
// and the last two without checking.
const EscapeRule* FindEscapeRule(const BYTE* sequence, std::size_t length) {
    return FindEscapeRule(SplitEscape(sequence, length));
}
