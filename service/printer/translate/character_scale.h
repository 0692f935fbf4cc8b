// The character scale state of the escape translation: horizontal and vertical
// magnification h and v (0 to 7, 0 = normal size) that the C sequences and ESC|N change.
// It exists once per process, shared by every printer service object, as the printer's
// design has it; it is one atomic byte, so two threads printing at once never tear it.
//
// Any thread. Each call is one atomic step; a sequence of calls from two threads interleaves
// as a whole, which is what the printer's design accepts for this shared value.
#pragma once

#include "platform/base/wintypes.h"

// The printer's character-size byte, v * 16 + h.
BYTE CharacterSizeByte();
// Sets both and returns the size byte.
BYTE SetCharacterScale(BYTE h, BYTE v);
// Sets one of them, keeping the other, and returns the size byte. Values above 7 count as 7.
BYTE SetHorizontalScale(BYTE h);
BYTE SetVerticalScale(BYTE v);
