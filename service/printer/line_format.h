// The printer's character-set and line-format rules as data: which code table ESC t selects
// for a character set, which font ESC ! picks for a line of so many characters, which sets
// print with wider (16- or 24-dot) characters, and how a requested RecLineChars maps onto the
// fonts a paper width offers. Pure functions; any thread.
#pragma once

#include "platform/base/wintypes.h"

// How wide a character set's characters print.
enum class CharWidthGroup {
    Narrow,  // single-byte sets: 12-dot and narrower fonts
    Dots16,  // 42, 43, 50, 720, 936, 1256
    Dots24,  // 932, 949, 950, 54936
};
CharWidthGroup CharacterWidthGroup(LONG characterSet);
// The character width in dots a sideways line uses for the group (0 for Narrow: the caller
// takes it from the paper width and RecLineChars).
LONG GroupCharWidth(CharWidthGroup group);

// n of ESC t n for the character set: the printer's table number, 255 for the double-byte
// sets, CharacterSet modulo 256 for a set the printer has no number for.
BYTE CodeTableNumber(LONG characterSet);
// TRUE when SelectCodeTable also sends ESC ! 0: tables from 40 on leave the print mode
// undefined, except under 949.
bool CodeTableResetsPrintMode(LONG characterSet);

// n of ESC ! n for a line of recLineChars characters on paperWidth dots: the font whose
// character width is paperWidth / recLineChars. 0 (the standard font) when recLineChars is
// not positive.
BYTE FontSelection(LONG characterSet, LONG paperWidth, LONG recLineChars);

// TRUE when characterSet, written in decimal, is a whole item of list: where it occurs, no
// decimal digit stands right before or after it. The first occurrence decides.
bool IsInCharacterSetList(WStringView list, LONG characterSet);

// What a RecLineChars request sets.
struct LineFormat {
    LONG recLineChars;   // characters per line of the chosen font
    LONG recLineWidth;   // dots the requested characters take
    LONG recLineHeight;  // dots
};
// The font rule of characterSet for `requested` characters per line on paperWidth dots. FALSE
// when the request exceeds the widest line the rule offers, or is not positive.
bool ChooseLineFormat(LONG characterSet, LONG paperWidth, LONG requested, LineFormat* format);
