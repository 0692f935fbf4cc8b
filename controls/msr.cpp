/*
 * Forwards each card reader method by name to the base class's CallLong and returns its result
 * code. The two methods with an in/out string pass it through a temporary BSTR.
 */
#include "controls/msr.h"

namespace opos {

Long MSR::ClearInput() {
    return CallLong(u"ClearInput");
}

Long MSR::ClearInputProperties() {
    return CallLong(u"ClearInputProperties");
}

Long MSR::WriteTracks(const VARIANT& data, Long timeout) {
    return CallLong(u"WriteTracks", data, timeout);
}

Long MSR::AuthenticateDevice(std::u16string_view response) {
    return CallLong(u"AuthenticateDevice", response);
}

Long MSR::DeauthenticateDevice(std::u16string_view response) {
    return CallLong(u"DeauthenticateDevice", response);
}

Long MSR::RetrieveCardProperty(std::u16string_view name, std::u16string& value) {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    // Starts from the caller's text. The call gets the BSTR's address and may replace it, so what
    // text points to afterwards is copied out, whatever rc says, and freed here.
    BSTR text = SysAllocStringView(value);
    const Long rc = CallLong(u"RetrieveCardProperty", name, &text);
    value = BstrView(text);
    SysFreeString(text);
    return rc;
}

Long MSR::RetrieveDeviceAuthenticationData(std::u16string& challenge) {
    if (!IsOpen())
        return OPOS_E_CLOSED;
    BSTR text = SysAllocStringView(challenge);
    const Long rc = CallLong(u"RetrieveDeviceAuthenticationData", &text);
    challenge = BstrView(text);
    SysFreeString(text);
    return rc;
}

Long MSR::UpdateKey(std::u16string_view key, std::u16string_view keyName) {
    return CallLong(u"UpdateKey", key, keyName);
}

}  // namespace opos
