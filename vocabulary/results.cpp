/*
 * Turns the outcome of work on a control object into JSON fields or a one-line reason.
 * AddResultCodes serves calls that reached the device, while CallProblem decides whether a call
 * did and explains it if not. The remaining functions word the refusals of property accesses.
 */
#include "vocabulary/results.h"

#include <cstdio>

#include "controls/result_text.h"
#include "platform/base/wintypes.h"
#include "platform/opos/opos.h"

namespace qlpos::vocabulary {
namespace {

std::string ClassName(opos::DeviceClass cls) {
    return std::string(opos::DeviceClassNameUtf8(cls));
}

}  // namespace

void AddResultCodes(Json& message, opos::CControlObject& control, bool named) {
    const opos::Long code = control.ResultCode();
    const opos::Long extended = control.ResultCodeExtended();
    message["ResultCode"] = code;
    message["ResultCodeExtended"] = extended;
    if (!named)
        return;
    // Success gets no text, so the presence of ResultText marks a failure. The extended code is
    // named only under OPOS_E_EXTENDED.
    if (code != OPOS_SUCCESS)
        message["ResultText"] = opos::ResultText(code);
    if (code == OPOS_E_EXTENDED)
        message["ResultCodeExtendedText"] = opos::ResultText(extended);
}

std::optional<std::string> CallProblem(const opos::CallResult& call, const std::string& requested,
                                       opos::DeviceClass cls) {
    // Prefers the name reported by the call and falls back to the caller's spelling when there is
    // none.
    const std::string method = call.method.empty() ? requested : WideToUtf8(call.method);
    switch (call.status) {
        case opos::CallStatus::Ok:
        // Closed is no problem here: the caller goes on to report the call's result as usual.
        case opos::CallStatus::Closed:
            return std::nullopt;
        case opos::CallStatus::UnknownMethod:
            return "unknown method " + requested + " of " + ClassName(cls);
        case opos::CallStatus::ArgumentCount:
            return "wrong argument count for " + method;
        case opos::CallStatus::ArgumentType:
            // call.argument counts from 0 and the message from 1, so index 0 reads "argument 1".
            return "argument " + std::to_string(call.argument + 1) + " of " + method +
                   " has the wrong type";
        case opos::CallStatus::Failed:
            break;
    }
    // Needs 11 bytes: "0x", eight digits and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(call.hr));
    return method + " failed with " + code;
}

std::string UnknownProperty(const std::string& name, opos::DeviceClass cls) {
    return "unknown property " + name + " of " + ClassName(cls);
}

std::string ReadOnlyProperty(const opos::PropertyInfo& info) {
    return "property " + std::string(info.name) + " is read-only";
}

std::string WrongPropertyType(const opos::PropertyInfo& info) {
    return "property " + std::string(info.name) + " takes " +
           (info.kind == opos::PropertyKind::Number ? "a number" : "a string");
}

}  // namespace qlpos::vocabulary
