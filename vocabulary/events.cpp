/*
 * Builds the set of event callbacks for one device, each of which turns its arguments into a JSON
 * message and passes it to the outlet's emit. ErrorEvent also runs the optional hooks around emit
 * and hands the resulting response back to its caller.
 */
#include "vocabulary/events.h"

#include <memory>
#include <utility>

#include "platform/base/wintypes.h"

namespace qlpos::vocabulary {

using opos::Long;

opos::Events EventsAsMessages(const std::string& alias, EventOutlet given) {
    // One immutable outlet is shared by the callbacks and lives as long as any copy of them.
    auto outlet = std::make_shared<const EventOutlet>(std::move(given));
    auto event = [alias](const char* name) { return Json{{"dev", alias}, {"event", name}}; };
    // An event that carries one number, under field.
    auto numberEvent = [=](const char* name, const char* field) {
        // Captures name and field as pointers, so both must outlive the callback, as string
        // literals do.
        return [=](Long value) {
            Json message = event(name);
            message[field] = value;
            outlet->emit(message);
        };
    };
    opos::Events events;
    events.DataEvent = numberEvent("DataEvent", "Status");
    events.DirectIOEvent = [=](Long eventNumber, Long& data, std::u16string& text) {
        Json message = event("DirectIOEvent");
        message["EventNumber"] = eventNumber;
        message["Data"] = data;
        message["String"] = WideToUtf8(text);
        outlet->emit(message);
    };
    events.ErrorEvent = [=](Long resultCode, Long resultCodeExtended, Long errorLocus,
                            Long& errorResponse) {
        Json message = event("ErrorEvent");
        message["ResultCode"] = resultCode;
        message["ResultCodeExtended"] = resultCodeExtended;
        message["ErrorLocus"] = errorLocus;
        // If the preset is 11 and beforeError picks 12, the message shows 12; a later change by
        // afterError reaches the caller but not the emitted message.
        Long response = errorResponse;
        if (outlet->beforeError)
            outlet->beforeError(message, response);
        message["ErrorResponse"] = response;
        outlet->emit(message);
        if (outlet->afterError)
            outlet->afterError(message, response);
        errorResponse = response;
    };
    events.OutputCompleteEvent = numberEvent("OutputCompleteEvent", "OutputID");
    events.StatusUpdateEvent = numberEvent("StatusUpdateEvent", "Status");
    return events;
}

}  // namespace qlpos::vocabulary
