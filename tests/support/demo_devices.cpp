/*
 * Fills the current registry store by calling the service library's own registration function and
 * importing the demo's registry text, and can then set the printer entry's port.
 */
#include "tests/support/demo_devices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/com.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

// A failed ASSERT returns from this function, which must therefore be void, and the steps after it
// are skipped.
void RegisterDemoDevices() {
    void* library = dlopen(ServiceLibraryPath().c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto registerServer =
        reinterpret_cast<PFN_DllRegisterServer>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    dlclose(library);
    const std::string bytes = ReadFileBytes(SourceDir() / "scripts/demo/devices.reg");
    RegImportError error;
    ASSERT_EQ(RegImportText(bytes, &error), ERROR_SUCCESS) << error.message;
}

void PointDemoPrinterAt(std::uint16_t tcpPort) {
    CRegKey entry;
    ASSERT_EQ(
        entry.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-80"),
        ERROR_SUCCESS);
    ASSERT_EQ(entry.SetDWORDValue(u"IPPort", tcpPort), ERROR_SUCCESS);
}

}  // namespace qlpos::test
