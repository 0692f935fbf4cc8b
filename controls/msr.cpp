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

Long MSR::AuthenticateDevice(const Text& response) {
    return CallLong(u"AuthenticateDevice", response);
}

Long MSR::DeauthenticateDevice(const Text& response) {
    return CallLong(u"DeauthenticateDevice", response);
}

Long MSR::RetrieveCardProperty(const Text& name, std::u16string& value) {
    if (!IsOpen())
        return OPOS_E_CLOSED;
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

Long MSR::RetrieveCardProperty(const Text& name, std::string& value) {
    return WithUtf8(value, [&](std::u16string& wide) { return RetrieveCardProperty(name, wide); });
}

Long MSR::RetrieveDeviceAuthenticationData(std::string& challenge) {
    return WithUtf8(challenge,
                    [&](std::u16string& wide) { return RetrieveDeviceAuthenticationData(wide); });
}

Long MSR::UpdateKey(const Text& key, const Text& keyName) {
    return CallLong(u"UpdateKey", key, keyName);
}

}  // namespace opos
