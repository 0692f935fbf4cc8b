// The outcome of a bitmap operation as an OPOS result: a result code and, with
// OPOS_E_EXTENDED, the ResultCodeExtended that goes with it.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"

struct BitmapResult {
    LONG code = OPOS_SUCCESS;
    LONG extended = 0;  // meaningful only when code is OPOS_E_EXTENDED

    static BitmapResult Extended(LONG extended) { return {OPOS_E_EXTENDED, extended}; }
    bool Ok() const { return code == OPOS_SUCCESS; }
    bool operator==(const BitmapResult&) const = default;
};
