#include "controls/msr.h"

namespace opos {

Long MSR::ClearInput() {
    return CallLong(u"ClearInput");
}

Long MSR::ClearInputProperties() {
    return CallLong(u"ClearInputProperties");
}

Long MSR::WriteTracks(const Value& data, Long timeout) {
    if (const Long* number = std::get_if<Long>(&data))
        return CallLong(u"WriteTracks", *number, timeout);
    return CallLong(u"WriteTracks", std::u16string_view(std::get<std::u16string>(data)), timeout);
}

Long MSR::AuthenticateDevice(const Text& response) {
    return CallLong(u"AuthenticateDevice", response);
}

Long MSR::DeauthenticateDevice(const Text& response) {
    return CallLong(u"DeauthenticateDevice", response);
}

Long MSR::RetrieveCardProperty(const Text& name, std::u16string& value) {
    return CallLong(u"RetrieveCardProperty", name, &value);
}

Long MSR::RetrieveDeviceAuthenticationData(std::u16string& challenge) {
    return CallLong(u"RetrieveDeviceAuthenticationData", &challenge);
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
