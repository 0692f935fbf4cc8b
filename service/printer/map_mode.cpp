// MapMode conversions: the printer keeps every length in dots and converts at the property
// boundary with the model's resolution.
#include "service/printer/map_mode.h"

#include <algorithm>

#include "service/printer/service_object.h"

namespace {

// Units per inch of a map mode; 0 for dots, -1 for a map mode there is none of.
LONG UnitsPerInch(LONG mapMode) {
    switch (mapMode) {
        case PTR_MM_DOTS:
            return 0;
        case PTR_MM_TWIPS:
            return 1440;
        case PTR_MM_ENGLISH:
            return 1000;
        case PTR_MM_METRIC:
            return 2540;
        default:
            return -1;
    }
}

// value * multiplier / divisor, truncated toward zero. The product is formed in 64 bits and the
// result saturates, so a large value gives the nearest representable length instead of one
// wrapped around to the other sign.
LONG Scale(LONG value, LONG multiplier, LONG divisor) {
    const LONGLONG result = LONGLONG{value} * multiplier / divisor;
    return static_cast<LONG>(std::clamp<LONGLONG>(result, INT32_MIN, INT32_MAX));
}

}  // namespace

LONG MapUnitsToDots(LONG mapMode, LONG resolution, LONG units) {
    const LONG perInch = UnitsPerInch(mapMode);
    if (perInch <= 0)
        return perInch == 0 ? units : -1;
    return Scale(units, resolution, perInch);
}

LONG MapDotsToUnits(LONG mapMode, LONG resolution, LONG dots) {
    const LONG perInch = UnitsPerInch(mapMode);
    if (perInch <= 0 || resolution == 0)
        return perInch == 0 ? dots : -1;
    return Scale(dots, perInch, resolution);
}

LONG ServiceObject::UnitsToDots(LONG units) const {
    return MapUnitsToDots(m_mapMode, m_model.resolution, units);
}

LONG ServiceObject::DotsToUnits(LONG dots) const {
    return MapDotsToUnits(m_mapMode, m_model.resolution, dots);
}
