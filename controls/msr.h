// The MSR control object: the reader's own methods over the common ones of CControlObject
// (whose header explains opening, results, threads and messages). Card data arrives as a
// DataEvent; read the tracks through the MSR properties afterwards, on the application's
// thread.
#pragma once

#include "controls/control_object.h"

namespace opos {

class MSR : public CControlObject {
  public:
    MSR() : CControlObject(DeviceClass::MSR) {}

    Long ClearInput();
    Long ClearInputProperties();
    Long WriteTracks(const VARIANT& data, Long timeout);
    Long AuthenticateDevice(std::u16string_view response);
    Long DeauthenticateDevice(std::u16string_view response);
    Long RetrieveCardProperty(std::u16string_view name, std::u16string& value);
    Long RetrieveDeviceAuthenticationData(std::u16string& challenge);
    Long UpdateKey(std::u16string_view key, std::u16string_view keyName);
};

}  // namespace opos
