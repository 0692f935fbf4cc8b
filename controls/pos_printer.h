// The POSPrinter control object: the printer's own methods over the common ones of
// CControlObject (whose header explains opening, results, threads and messages), and the
// typed accessors of the printer's properties. Text goes in as UTF-16 or UTF-8.
#pragma once

#include "controls/control_object.h"

namespace opos {

class POSPrinter : public CControlObject {
  public:
    // Hosted by default; Threading::CallerThread for an application that pumps its own
    // thread's messages (see controls/control_object.h).
    explicit POSPrinter(Threading threading = Threading::Hosted)
        : CControlObject(DeviceClass::POSPrinter, threading) {}

#define QLPOS_TYPED_TARGET Printer
#include "controls/typed_properties.inc"
#define QLPOS_TYPED_TARGET Printer
#include "controls/typed_methods.inc"
};

}  // namespace opos
