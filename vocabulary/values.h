// The control objects' values as JSON and back: numbers as JSON integers, text as UTF-8
// strings, a method without result as null.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "controls/control_object.h"

namespace qlpos::vocabulary {

using Json = nlohmann::ordered_json;

Json ToJson(const opos::Value& value);
Json ToJson(const opos::CallValue& value);

// A JSON value as the control objects take it: integers in the 32-bit range (true and false
// as 1 and 0) and strings of well-formed UTF-8; nullopt for anything else.
std::optional<opos::Value> ValueFromJson(const Json& value);

// Writes a message as one line of text; text that is not UTF-8 is replaced, not refused, as
// a device's text may hold anything.
std::string Dump(const Json& message);

}  // namespace qlpos::vocabulary
