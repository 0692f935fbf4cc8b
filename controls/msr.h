// The MSR control object: the reader's own methods over the common ones of CControlObject
// (whose header explains opening, results, threads and messages), and the typed accessors of
// the reader's properties. Card data arrives as a DataEvent; read the tracks through the MSR
// properties, in the handler itself (hosted) or afterwards.
#pragma once

#include "controls/control_object.h"

namespace opos {

class MSR : public CControlObject {
  public:
    // Hosted by default; Threading::CallerThread for an application that pumps its own
    // thread's messages (see controls/control_object.h).
    explicit MSR(Threading threading = Threading::Hosted)
        : CControlObject(DeviceClass::MSR, threading) {}

#define QLPOS_TYPED_TARGET Msr
#include "controls/typed_properties.inc"
#define QLPOS_TYPED_TARGET Msr
#include "controls/typed_methods.inc"
};

}  // namespace opos
