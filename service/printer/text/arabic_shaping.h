// Arabic for the printer's Arabic code table: contextual shaping into the presentation forms
// and right-to-left reordering of one paragraph (ShapeArabic), then one table byte per
// character (MapArabicBytes). The printer has no shaping or bidirectional logic of its own.
//
// Both functions are pure and may be called from any thread.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

// The text shaped and in printing order (left to right). Characters at or above U+060C form
// Arabic runs, which are shaped (lam-alef pairs become one ligature, so the result is one
// character shorter per ligature) and reversed; spaces stand alone; everything else below
// U+060C forms neutral runs that keep their order. What precedes the first Arabic character
// stays in front; the runs after it are laid out right to left, except that a trailing
// neutral run stays at the end with the spaces around it. A text without Arabic comes back
// unchanged.
WString ShapeArabic(WStringView text);

// One byte per character: ASCII as itself, Arabic comma and semicolon as "," and ";", an
// Arabic letter as the low byte of its isolated presentation form, a presentation form
// U+FE80 to U+FEFC as its low byte, anything else 0x3F.
std::vector<BYTE> MapArabicBytes(WStringView text);
