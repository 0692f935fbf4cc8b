// What a call, a property access or a refused request says in JSON: the device's result codes
// (with their names when it did not succeed), and the reasons for a call that never reached
// the device.
#pragma once

#include <optional>
#include <string>

#include "controls/control_object.h"
#include "vocabulary/values.h"

namespace qlpos::vocabulary {

// Adds ResultCode and ResultCodeExtended of control; with named, also ResultText when not
// success and ResultCodeExtendedText for OPOS_E_EXTENDED.
void AddResultCodes(Json& message, opos::CControlObject& control, bool named);

// Why a call by name did not reach the device (an unknown method, a wrong argument count or
// type, a failed dispatch), or nullopt when it did (Ok, Closed). requested is the method as
// asked for.
std::optional<std::string> CallProblem(const opos::CallResult& call, const std::string& requested,
                                       opos::DeviceClass cls);

// "unknown property NAME of CLASS", "property NAME is read-only", "property NAME takes a
// number" (or "a string").
std::string UnknownProperty(const std::string& name, opos::DeviceClass cls);
std::string ReadOnlyProperty(const opos::PropertyInfo& info);
std::string WrongPropertyType(const opos::PropertyInfo& info);

}  // namespace qlpos::vocabulary
