// The CashDrawer control object: the drawer's own methods over the common ones of
// CControlObject (whose header explains opening, results, threads and messages).
#pragma once

#include "controls/control_object.h"

namespace opos {

class CashDrawer : public CControlObject {
  public:
    CashDrawer() : CControlObject(DeviceClass::CashDrawer) {}

    Long OpenDrawer();
    Long WaitForDrawerClose(Long beepTimeout, Long beepFrequency, Long beepDuration,
                            Long beepDelay);
};

}  // namespace opos
