/*
 * Setters write through the control object and answer with the ResultCode read back afterwards;
 * the UTF-8 forms only convert around the UTF-16 calls.
 */
#include "controls/typed_properties.h"

#include <optional>

#include "controls/control_object.h"
#include "platform/base/wintypes.h"

namespace opos::typed {

Long SetNumber(CControlObject& control, Long index, Long value) {
    control.SetPropertyNumber(index, value);
    return control.GetPropertyNumber(PIDX_ResultCode);
}

Long SetString(CControlObject& control, Long index, std::u16string_view text) {
    control.SetPropertyString(index, text);
    return control.GetPropertyNumber(PIDX_ResultCode);
}

Long SetStringUtf8(CControlObject& control, Long index, std::string_view text) {
    // Owns the converted text until SetString returns, since that takes only a view.
    const std::optional<std::u16string> wide = Utf8ToWideChecked(text);
    // Returns before touching the control, so only the return value reports this refusal.
    if (!wide)
        return OPOS_E_ILLEGAL;
    return SetString(control, index, *wide);
}

std::string GetStringUtf8(CControlObject& control, Long index) {
    return WideToUtf8(control.GetPropertyString(index));
}

}  // namespace opos::typed
