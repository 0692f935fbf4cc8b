// Opening a control object on a service object the caller has made itself: for a host that
// loads service objects its own way, and for tests. Kept inside the package, as it speaks the
// platform's automation types.
#pragma once

#include <string_view>

#include "controls/control_object.h"
#include "platform/automation/interfaces.h"

namespace opos {

// Like control.Open, with service in place of the object the registry names; deviceKey is
// passed to OpenService unchanged. In the hosted mode OpenService is called on the host
// thread, as Open calls it.
Long OpenServiceObject(CControlObject& control, IDispatch* service, std::u16string_view deviceKey);

}  // namespace opos
