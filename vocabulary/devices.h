// A control object of a device class, as the shell and the bridge make one for each device
// they open by class name.
#pragma once

#include <memory>

#include "controls/control_object.h"

namespace qlpos::vocabulary {

std::unique_ptr<opos::CControlObject> MakeControl(opos::DeviceClass cls, opos::Threading threading);

}  // namespace qlpos::vocabulary
