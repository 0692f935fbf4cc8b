// Everything an application needs to use the package's devices: the three control objects,
// their events and the message-pump helpers.
#pragma once

#include "controls/cash_drawer.h"
#include "controls/message_pump.h"
#include "controls/msr.h"
#include "controls/pos_printer.h"
