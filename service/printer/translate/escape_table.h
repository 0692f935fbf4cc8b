// The escape-sequence table: for every OPOS escape sequence the printer knows, what it sends
// and how ValidateData judges it. Declared once as data; TranslateEscape and ValidateEscape
// both look a sequence up here, and the tests read the same rows.
//
// A sequence matches the first row whose family, selector, byte before the selector,
// negation and number all fit (escape_sequence.h names the parts), so specific rows come
// before the general row of their family, and the last row takes every remaining letter.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/base/wintypes.h"
#include "service/printer/translate/escape_sequence.h"

// Capabilities a verdict can depend on (CapRec... properties), as bits of EscapeSettings::caps.
enum EscapeCap : DWORD {
    ESCAPE_CAP_NONE = 0,
    ESCAPE_CAP_REC_2COLOR = 1u << 0,
    ESCAPE_CAP_REC_BARCODE = 1u << 1,
    ESCAPE_CAP_REC_BITMAP = 1u << 2,
    ESCAPE_CAP_REC_BOLD = 1u << 3,
    ESCAPE_CAP_REC_DHIGH = 1u << 4,
    ESCAPE_CAP_REC_DWIDE = 1u << 5,
    ESCAPE_CAP_REC_DWIDE_DHIGH = 1u << 6,
    ESCAPE_CAP_REC_ITALIC = 1u << 7,
    ESCAPE_CAP_REC_PAPERCUT = 1u << 8,
    ESCAPE_CAP_REC_RULED_LINE = 1u << 9,
    ESCAPE_CAP_REC_STAMP = 1u << 10,
    ESCAPE_CAP_REC_UNDERLINE = 1u << 11,
};
constexpr DWORD ESCAPE_CAP_ALL = (1u << 12) - 1;

// What a sequence produces.
enum class EscapeAction : BYTE {
    Drop,             // nothing
    Fixed,            // the row's bytes
    CharacterSize,    // h and v from the row (size byte v * 16 + h), then 1D 21 size
    ScaleHorizontal,  // h = # - 1 (0 for 0), at most 7, then 1D 21 size
    ScaleVertical,    // v likewise
    Underline,        // 1B 2D m, m = 1 for # 0, else # capped at 2
    FeedLines,        // 1B 64 (max(#, 1) - 1)
    FeedUnits,        // 1B 4A UnitsToDots(max(#, 1))
    ReverseFeed,      // max(#, 1) times 1B 42, at most kMaxReverseFeeds times
    Reset,            // the 15 reset bytes; h = v = 0
    Cut,              // 1D 56 00 for # 0, else 1D 56 01
    FeedAndCut,       // 1B 64 RecLinesToPaperCut, then as Cut
    EmbeddedData,     // the # bytes after the sequence, unchanged
    StoredBitmap,     // bitmap slot #, LF
    TopLogo,          // the top logo slot, LF
    BottomLogo,       // the bottom logo slot, LF
    Barcode,          // the # bytes after the sequence describe a barcode; its commands, LF
};

// How ValidateEscape judges a sequence: 0 accepted, OPOS_E_ILLEGAL for a bad number,
// OPOS_E_FAILURE for what the printer cannot do.
enum class EscapeVerdict : BYTE {
    Accept,           // 0
    Unsupported,      // OPOS_E_FAILURE
    Capability,       // the row's capability: 0 when present, else OPOS_E_FAILURE
    ScaleNumber,      // # <= 8: 0, else OPOS_E_ILLEGAL
    UnderlineNumber,  // capability, then # <= 2: 0, else OPOS_E_ILLEGAL
    BitmapNumber,     // capability, then # from 1 to 20: 0, else OPOS_E_FAILURE
    Cut,              // capability (paper cut), then # 0 or >= 90: 0, else OPOS_E_ILLEGAL
    CutAndStamp,      // as Cut, and the stamp capability too
};

// Matching a part: kAnyByte matches every byte; a selector of kDigitSelector matches a decimal
// digit when the sequence's number equals the row's number.
constexpr char kAnyByte = 0;
constexpr char kDigitSelector = '#';

struct EscapeRule {
    const char* name;  // the sequence as applications write it, "#" standing for the number
    char family;       // final letter, or kAnyByte for every letter
    char selector;     // the byte before the final letter, kAnyByte, or kDigitSelector
    char before;       // the byte before the selector, or kAnyByte
    bool negated;      // TRUE: only with the negation mark '!'; FALSE: with or without
    BYTE number;       // for kDigitSelector
    EscapeAction action;
    std::array<BYTE, 3> bytes;  // Fixed: the command (byteCount bytes); CharacterSize: h, v
    BYTE byteCount;
    EscapeVerdict verdict;
    DWORD cap;            // the EscapeCap the verdict asks for
    const char* example;  // one sequence of this row, as bytes (tests feed it in)
};

// The whole table, in matching order.
std::span<const EscapeRule> EscapeTable();

// The row the sequence (ESC '|' ... final letter, as EscapeSequenceLength delimits it) matches.
// Never null: the last row matches every sequence.
const EscapeRule* FindEscapeRule(const BYTE* sequence, std::size_t length);
const EscapeRule* FindEscapeRule(const EscapeParts& parts);

// The formatting reset (ESC|N): left alignment, normal size, bold off, underline off, reverse
// off.
inline constexpr std::array<BYTE, 15> kResetBytes = {0x1B, 0x61, 0x30, 0x1D, 0x21, 0x00, 0x1B, 0x45,
                                                     0x30, 0x1B, 0x2D, 0x00, 0x1D, 0x42, 0x00};

// ESC|#rF repeats its two bytes at most this often, so that one sequence stays within the
// 20 bytes a single translation may take.
constexpr DWORD kMaxReverseFeeds = 10;
