// Check Health through the control objects, as a point-of-sale application would use the
// device: open it by name (its LDN when it has one), claim it, enable it, check its health at
// the level asked for, and close it again. Toolkit-free; the window asks at the interactive
// level (the service object shows its own dialog), the command line at any.
#pragma once

#include "platform/base/wintypes.h"
#include "setup/registry_io.h"

namespace setup {

struct CheckHealthOutcome {
    bool opened = false;      // Open and ClaimDevice succeeded, so CheckHealth ran
    LONG result = 0;          // CheckHealth's result, when it ran
    WString checkHealthText;  // CheckHealthText after it, when it ran
    WString message;          // the open or claim failure ("" when none)
};

// name: what Open is given (the device key name or its LDN). level: OPOS_CH_*.
CheckHealthOutcome CheckHealthOfDevice(DeviceKind kind, WStringView name, LONG level);

}  // namespace setup
