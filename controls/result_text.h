// What a result code means, for logs and messages: ResultText(OPOS_E_TIMEOUT) is
// "OPOS_E_TIMEOUT (112): the device did not answer in time". Result codes, the printer's
// extended codes (ResultCodeExtended after OPOS_E_EXTENDED) and the open results
// (OpenResult) are named; any other number reads "unknown result code N".
#pragma once

#include <string>

#include "platform/opos/opos.h"

namespace opos {

std::string ResultText(Long code);

}  // namespace opos
