// The CashDrawer control object: the drawer's own methods over the common ones of
// CControlObject (whose header explains opening, results, threads and messages), and the
// typed accessors of the drawer's properties.
#pragma once

#include "controls/control_object.h"

namespace opos {

class CashDrawer : public CControlObject {
  public:
    CashDrawer() : CControlObject(DeviceClass::CashDrawer) {}

#define QLPOS_TYPED_TARGET Drawer
#include "controls/typed_properties.inc"

    Long OpenDrawer();
    Long WaitForDrawerClose(Long beepTimeout, Long beepFrequency, Long beepDuration,
                            Long beepDelay);
};

}  // namespace opos
