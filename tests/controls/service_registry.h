// The real service library in a temporary registry store: registered as its installer
// would (DllRegisterServer), with device entries written as the setup utility writes them.
#pragma once

#include <string>

#include "platform/opos/properties.h"
#include "platform/registry/registry.h"

namespace qlpos::test {

// Loads the built libQLPOSPrinter.so and calls its DllRegisterServer into the current
// store. Returns the HRESULT (E_FAIL when the library or the export cannot be found).
HRESULT RegisterServiceLibrary();

// Creates HKLM\Software\OLEforRetail\ServiceOPOS\<class>\<name> with progId as its default
// value (none when progId is null) and returns it open for more values.
CRegKey WriteDeviceEntry(opos::DeviceClass cls, const std::u16string& name, const char16_t* progId);

// The standard demo trio: printer "QL-80" over TCP/IP (logical name "ReceiptPrinter"),
// drawer "QLStdCD" and MSR "QL-80_MSR" on it.
void WriteDemoDevices();

}  // namespace qlpos::test
