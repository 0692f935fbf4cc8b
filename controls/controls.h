// Everything an application needs to use the package's devices: the three control objects,
// their events, the message-pump helpers and the meaning of result codes.
#pragma once

#include "controls/cash_drawer.h"
#include "controls/message_pump.h"
#include "controls/msr.h"
#include "controls/pos_printer.h"
#include "controls/result_text.h"
