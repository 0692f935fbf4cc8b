/*
 * Loads the service library, runs its registration export and writes the registry entries through
 * which the control tests open devices. Registration supplies the classes and the device entries
 * refer to them by ProgID, so opening a device needs both. Each device is a key below its class
 * key, while a logical name is a string value on the class key itself.
 */
#include "tests/controls/service_registry.h"

#include <dlfcn.h>

#include "platform/automation/com.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

HRESULT RegisterServiceLibrary() {
    void* library = dlopen(ServiceLibraryPath().c_str(), RTLD_NOW);
    if (!library)
        return E_FAIL;
    auto registerServer =
        reinterpret_cast<PFN_DllRegisterServer>(dlsym(library, "DllRegisterServer"));
    const HRESULT hr = registerServer ? registerServer() : E_FAIL;
    // Closed only after the export has returned, since that call runs code inside the library.
    dlclose(library);
    return hr;
}

CRegKey WriteDeviceEntry(opos::DeviceClass cls, const std::u16string& name,
                         const char16_t* progId) {
    const std::u16string path = u"Software\\OLEforRetail\\ServiceOPOS\\" +
                                std::u16string(opos::DeviceClassName(cls)) + u"\\" + name;
    CRegKey key;
    key.Create(HKEY_LOCAL_MACHINE, path.c_str());
    if (progId)
        key.SetStringValue(u"", progId);
    key.SetStringValue(u"Company", u"Quorel");
    return key;
}

void WriteDemoDevices() {
    CRegKey printer =
        WriteDeviceEntry(opos::DeviceClass::POSPrinter, u"QL-80", u"QLPOSPrinter.ServiceObject");
    printer.SetDWORDValue(u"Interface", 2);
    printer.SetStringValue(u"IPAddr", u"127.0.0.1");
    printer.SetDWORDValue(u"IPPort", 9000);
    printer.SetStringValue(u"LDN", u"ReceiptPrinter");
    CRegKey printers;
    printers.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter");
    // Maps the logical name to a key name, so "ReceiptPrinter" leads to the QL-80 key.
    printers.SetStringValue(u"ReceiptPrinter", u"QL-80");

    CRegKey drawer =
        WriteDeviceEntry(opos::DeviceClass::CashDrawer, u"QLStdCD", u"QLPOSPrinter.CashDrawerSO");
    // ConnPrinter holds the printer's key name, not its logical name.
    drawer.SetStringValue(u"ConnPrinter", u"QL-80");
    drawer.SetDWORDValue(u"PinNo", 0);
    drawer.SetDWORDValue(u"PulseOnTime", 100);
    drawer.SetDWORDValue(u"PulseOffTime", 100);

    CRegKey msr = WriteDeviceEntry(opos::DeviceClass::MSR, u"QL-80_MSR", u"QLPOSPrinter.MsrSO");
    msr.SetStringValue(u"ConnPrinter", u"QL-80");
    msr.SetDWORDValue(u"DeviceTrack", 0);
    msr.SetDWORDValue(u"WaitTime", 100);
}

}  // namespace qlpos::test
