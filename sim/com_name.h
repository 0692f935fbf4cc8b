// Entering the virtual printer's pseudo-terminal as a serial port of the registry store, the
// way the platform lists real ones: HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, value name = the device
// path, data = the COM name (REG_SZ).
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

namespace qlpos::sim {

// Results are the registry's ERROR_* codes.
LONG EnterComName(std::string_view devicePath, std::string_view comName);
LONG RemoveComName(std::string_view devicePath);

}  // namespace qlpos::sim
