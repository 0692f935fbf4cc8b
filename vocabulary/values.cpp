/*
 * Converts between control object values and JSON, and serialises finished messages. Wide text
 * becomes UTF-8 on the way out and is checked on the way back in.
 */
#include "vocabulary/values.h"

#include <cstdint>
#include <limits>

#include "platform/base/wintypes.h"

namespace qlpos::vocabulary {

using opos::Long;

Json ToJson(const opos::Value& value) {
    if (const Long* number = std::get_if<Long>(&value))
        return *number;
    return WideToUtf8(std::get<std::u16string>(value));
}

Json ToJson(const opos::CallValue& value) {
    if (const Long* number = std::get_if<Long>(&value))
        return *number;
    if (const std::u16string* text = std::get_if<std::u16string>(&value))
        return WideToUtf8(*text);
    // Neither number nor text: the value is shown as null.
    return nullptr;
}

std::optional<opos::Value> ValueFromJson(const Json& value) {
    if (value.is_boolean())
        return opos::Value(Long{value.get<bool>() ? 1 : 0});
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<Long>::min() || number > std::numeric_limits<Long>::max())
            return std::nullopt;
        return opos::Value(static_cast<Long>(number));
    }
    if (value.is_string()) {
        std::optional<std::u16string> text = Utf8ToWideChecked(value.get_ref<const std::string&>());
        if (!text)
            return std::nullopt;
        return opos::Value(std::move(*text));
    }
    // Reached by null, arrays, objects and fractional numbers; even 1.0 is refused, since it is
    // not stored as an integer.
    return std::nullopt;
}

std::string Dump(const Json& message) {
    // Indent -1 keeps the message on one line, and the replace handler substitutes U+FFFD where
    // the default would throw on invalid UTF-8.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qlpos::vocabulary
