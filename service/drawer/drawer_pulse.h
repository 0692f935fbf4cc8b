// The drawer kick: the five-byte pulse command ESC p m t1 t2 that makes the printer drive
// its drawer-kick pin, and the send of it over the shared port. The service object's
// OpenDrawer and the check-health dialog's button kick the same way.
#pragma once

#include <array>

#include "service/ports/port.h"

// The drawer's settings from its entry.
struct DrawerPulse {
    DWORD pinNo = 0;    // 0: kick pin 2; any other value: pin 5
    DWORD onTime = 0;   // milliseconds the pin is driven
    DWORD offTime = 0;  // milliseconds the printer then waits
};

// 1B 70 m t1 t2: m 0 for pin 2, 1 for pin 5; the printer counts in 2 ms steps, so each time
// is halved, and one above 510 ms is sent as the longest the byte holds (255).
std::array<BYTE, 5> DrawerPulseCommand(const DrawerPulse& pulse);

// Writes the pulse command: OPOS_SUCCESS when the port took all five bytes; OPOS_E_ILLEGAL
// (nothing sent) when port is missing or not open; OPOS_E_FAILURE when the write failed or
// was cut short, since a drawer whose kick did not all reach the printer has not opened.
LONG KickDrawer(CPort* port, const DrawerPulse& pulse);
