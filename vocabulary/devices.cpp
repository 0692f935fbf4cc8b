/*
 * Maps a device class to a new control object with the given threading, owned by the caller. MSR
 * is also the fallback after the switch, so the result is never null.
 */
#include "vocabulary/devices.h"

#include "controls/controls.h"

namespace qlpos::vocabulary {

std::unique_ptr<opos::CControlObject> MakeControl(opos::DeviceClass cls,
                                                  opos::Threading threading) {
    switch (cls) {
        case opos::DeviceClass::POSPrinter:
            return std::make_unique<opos::POSPrinter>(threading);
        case opos::DeviceClass::CashDrawer:
            return std::make_unique<opos::CashDrawer>(threading);
        case opos::DeviceClass::MSR:
            break;
    }
    return std::make_unique<opos::MSR>(threading);
}

}  // namespace qlpos::vocabulary
