#include "controls/text.h"

#include <optional>

#include "platform/base/wintypes.h"

namespace opos {

Text::Text(std::string_view text) {
    std::optional<std::u16string> converted = Utf8ToWideChecked(text);
    m_valid = converted.has_value();
    if (m_valid)
        m_converted = std::move(*converted);
    m_view = m_converted;
}

std::string ToUtf8(std::u16string_view text) {
    return WideToUtf8(text);
}

Long WithUtf8(std::string& text, const std::function<Long(std::u16string&)>& call) {
    std::optional<std::u16string> wide = Utf8ToWideChecked(text);
    if (!wide)
        return OPOS_E_ILLEGAL;
    const Long rc = call(*wide);
    text = WideToUtf8(*wide);
    return rc;
}

}  // namespace opos
