// The MSR control object: the reader's own methods over the common ones of CControlObject
// (whose header explains opening, results, threads and messages), and the typed accessors of
// the reader's properties. Card data arrives as a
// DataEvent; read the tracks through the MSR properties afterwards, on the application's
// thread.
#pragma once

#include "controls/control_object.h"

namespace opos {

class MSR : public CControlObject {
  public:
    // Hosted by default; Threading::CallerThread for an application that pumps its own
    // thread's messages (see controls/control_object.h).
    explicit MSR(Threading threading = Threading::Hosted)
        : CControlObject(DeviceClass::MSR, threading) {}

#define QLPOS_TYPED_TARGET Msr
#include "controls/typed_properties.inc"

    Long ClearInput();
    Long ClearInputProperties();
    Long WriteTracks(const Value& data, Long timeout);
    Long AuthenticateDevice(const Text& response);
    Long DeauthenticateDevice(const Text& response);
    Long RetrieveCardProperty(const Text& name, std::u16string& value);
    Long RetrieveCardProperty(const Text& name, std::string& value);
    Long RetrieveDeviceAuthenticationData(std::u16string& challenge);
    Long RetrieveDeviceAuthenticationData(std::string& challenge);
    Long UpdateKey(const Text& key, const Text& keyName);
};

}  // namespace opos
