// The CashDrawer control object: the drawer's own methods over the common ones of
// CControlObject (whose header explains opening, results, threads and messages), and the
// typed accessors of the drawer's properties.
#pragma once

#include "controls/control_object.h"

namespace opos {

class CashDrawer : public CControlObject {
  public:
    // Hosted by default; Threading::CallerThread for an application that pumps its own
    // thread's messages (see controls/control_object.h).
    explicit CashDrawer(Threading threading = Threading::Hosted)
        : CControlObject(DeviceClass::CashDrawer, threading) {}

#define QLPOS_TYPED_TARGET Drawer
#include "controls/typed_properties.inc"
#define QLPOS_TYPED_TARGET Drawer
#include "controls/typed_methods.inc"
};

}  // namespace opos
