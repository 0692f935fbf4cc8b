// MapMode conversions with a resolution, as free functions for the code that converts lengths
// without the service object (the barcode checks): PTR_MM_DOTS keeps the value, twips, English
// and metric units convert by 1440, 1000 and 2540 units per inch, truncating toward zero; the
// product is formed in 64 bits and the result saturates. -1 for any other MapMode. Pure.
#pragma once

#include "platform/base/wintypes.h"

LONG MapUnitsToDots(LONG mapMode, LONG resolution, LONG units);
LONG MapDotsToUnits(LONG mapMode, LONG resolution, LONG dots);
