// The outcome of a bitmap operation as an OPOS result: a result code and, with
// OPOS_E_EXTENDED, the ResultCodeExtended that goes with it.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"

//
// The two travel together: a result of OPOS_E_EXTENDED is made with Extended(), also one the
// output engine returned (the status reply left its extended code in ResultCodeExtended), so
// that storing a result never replaces the reason with 0.
struct BitmapResult {
    LONG code = OPOS_SUCCESS;
    LONG extended = 0;  // meaningful only when code is OPOS_E_EXTENDED

    static BitmapResult Extended(LONG extended) { return {OPOS_E_EXTENDED, extended}; }
    bool Ok() const { return code == OPOS_SUCCESS; }
    bool operator==(const BitmapResult&) const = default;
};
