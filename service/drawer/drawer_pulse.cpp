/*
 * Encodes the drawer's settings as the printer's kick command and sends it in a single write,
 * which counts as success only when complete.
 */
#include "service/drawer/drawer_pulse.h"

#include "platform/opos/opos.h"

namespace {

constexpr DWORD kLongestExactTime = 510;
constexpr BYTE kLongestTimeUnits = 255;

// Halving drops an odd millisecond: 100 and 101 both give 50, and 1 gives 0. Without the cap, 512
// would give 256, which wraps to 0 in a byte.
BYTE TimeUnits(DWORD milliseconds) {
    return milliseconds <= kLongestExactTime ? static_cast<BYTE>(milliseconds / 2)
                                             : kLongestTimeUnits;
}

}  // namespace

std::array<BYTE, 5> DrawerPulseCommand(const DrawerPulse& pulse) {
    return {0x1B, 0x70, static_cast<BYTE>(pulse.pinNo == 0 ? 0 : 1), TimeUnits(pulse.onTime),
            TimeUnits(pulse.offTime)};
}

LONG KickDrawer(CPort* port, const DrawerPulse& pulse) {
    if (!port || port->OpenCount() == 0)
        return OPOS_E_ILLEGAL;
    const std::array<BYTE, 5> command = DrawerPulseCommand(pulse);
    const DWORD size = static_cast<DWORD>(command.size());
    return port->Write(command.data(), size) == size ? OPOS_SUCCESS : OPOS_E_FAILURE;
}
