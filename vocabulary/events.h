// The control objects' events as JSON messages, one object an event:
//   {"dev":"p","event":"OutputCompleteEvent","OutputID":3}
//   {"dev":"m","event":"DataEvent","Status":0}       (StatusUpdateEvent likewise)
//   {"dev":"p","event":"DirectIOEvent","EventNumber":1,"Data":0,"String":""}
//   {"dev":"p","event":"ErrorEvent","ResultCode":114,"ResultCodeExtended":203,
//    "ErrorLocus":2,"ErrorResponse":11}
// The callbacks run on the service objects' delivery threads; so do emit and the hooks.
#pragma once

#include <functional>
#include <string>

#include "controls/events.h"
#include "vocabulary/values.h"

namespace qlpos::vocabulary {

struct EventOutlet {
    // Takes every event's message.
    std::function<void(const Json& message)> emit;
    // Before an ErrorEvent's message is emitted, with its codes and locus: may add fields and
    // choose the response (errorResponse holds the service object's preset), which the
    // message then shows. Optional.
    std::function<void(Json& message, opos::Long& errorResponse)> beforeError;
    // After it was emitted: may wait for an answer and change the response. Optional.
    std::function<void(const Json& message, opos::Long& errorResponse)> afterError;
};

// Events whose messages name the device by alias.
opos::Events EventsAsMessages(const std::string& alias, EventOutlet outlet);

}  // namespace qlpos::vocabulary
