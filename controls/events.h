// The application's side of OPOS events: the five event callbacks a control object raises.
//
// Threads. A service object raises events from its own delivery thread, so every callback
// runs on that thread, never on the application's thread, and callbacks of one device come
// one at a time in the order the service object delivers them. A callback must not call back
// into its control object (on the caller's thread it would race the application's own calls;
// hosted, it would wait for the host thread, which may itself be waiting for the callback to
// end, in Close) and must not wait for the application's thread: hand the work over instead
// (a queue and a condition variable, or the application's own event loop).
#pragma once

#include <functional>
#include <string>

#include "platform/opos/opos.h"

namespace opos {

// The application's event handlers; an empty member means the event is not wanted.
struct Events {
    // Input data is ready; status is the event's Status argument.
    std::function<void(Long status)> DataEvent;
    // A service-specific event; data and text may be changed and go back to the service.
    std::function<void(Long eventNumber, Long& data, std::u16string& text)> DirectIOEvent;
    // An error; errorResponse holds the service object's preset answer (OPOS_ER_RETRY,
    // OPOS_ER_CLEAR or OPOS_ER_CONTINUEINPUT) and what the handler leaves in it is returned.
    std::function<void(Long resultCode, Long resultCodeExtended, Long errorLocus,
                       Long& errorResponse)>
        ErrorEvent;
    // Asynchronous output outputId has completed.
    std::function<void(Long outputId)> OutputCompleteEvent;
    // A status change; status is the event's Data argument.
    std::function<void(Long status)> StatusUpdateEvent;
};

}  // namespace opos
