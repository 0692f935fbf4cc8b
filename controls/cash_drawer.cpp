/*
 * Forwards both drawer methods by name to the open service object through CallLong, which answers
 * OPOS_E_CLOSED when closed.
 */
#include "controls/cash_drawer.h"

namespace opos {

Long CashDrawer::OpenDrawer() {
    return CallLong(u"OpenDrawer");
}

Long CashDrawer::WaitForDrawerClose(Long beepTimeout, Long beepFrequency, Long beepDuration,
                                    Long beepDelay) {
    return CallLong(u"WaitForDrawerClose", beepTimeout, beepFrequency, beepDuration, beepDelay);
}

}  // namespace opos
