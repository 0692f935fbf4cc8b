// MapMode conversions with a resolution, as free functions: the printer keeps every length in
// dots and converts at the property and escape-sequence boundary (and in the barcode checks,
// which convert without the service object). One arithmetic for all, so a length reads the same
// whether a property or ESC|#uF carries it. Pure.
#pragma once

#include "platform/base/wintypes.h"

// PTR_MM_DOTS keeps the value; twips, English and metric units convert by 1440, 1000 and 2540
// units per inch. The product is formed in 64 bits, the division truncates toward zero and
// the result saturates at the 32-bit ends (a large value gives the nearest length, never one
// wrapped around to the other sign). -1 for any other MapMode.
LONG MapUnitsToDots(LONG mapMode, LONG resolution, LONG units);
LONG MapDotsToUnits(LONG mapMode, LONG resolution, LONG dots);
