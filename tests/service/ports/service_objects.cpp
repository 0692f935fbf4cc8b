/*
 * Puts recording hooks in place of port creation and claim waiting, and writes the registry
 * entries that tests open devices by. SetUp installs both hooks and TearDown removes them; waits
 * collect in one static vector, requested connections in the fixture.
 */
#include "tests/service/ports/service_objects.h"

namespace qlpos::test {

namespace {

void RecordWait(DWORD milliseconds) {
    ClaimWaits().push_back(milliseconds);
}

CRegKey CreateEntry(const OLECHAR* deviceClass, const OLECHAR* name) {
    CRegKey key;
    const WString path =
        u"Software\\OLEforRetail\\ServiceOPOS\\" + WString(deviceClass) + u"\\" + WString(name);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the caller still gets the key.
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
    return key;
}

}  // namespace

std::vector<DWORD>& ClaimWaits() {
    static std::vector<DWORD> waits;
    return waits;
}

void ServiceObjectsOnScriptedPorts::SetUp() {
    // The vector outlives each fixture, so intervals from an earlier test would otherwise still be
    // in it.
    ClaimWaits().clear();
    SetClaimWaitFunction(&RecordWait);
    SetPortFactory([this](const DeviceConnection& connection) -> CPort* {
        m_made.push_back(connection);
        return new ScriptedPort(m_kind, m_opens);
    });
}

void ServiceObjectsOnScriptedPorts::TearDown() {
    // The factory captured this fixture and must not outlive it.
    SetPortFactory({});
    SetClaimWaitFunction(nullptr);
    EXPECT_EQ(g_pSharedPort.load(), nullptr) << "the last CloseService deletes the port";
}

void ServiceObjectsOnScriptedPorts::WritePrinter(const OLECHAR* name, DWORD interfaceKind,
                                                 const OLECHAR* address, DWORD ipPort) {
    CRegKey key = CreateEntry(u"POSPrinter", name);
    key.SetStringValue(u"", u"QLPOSPrinter.ServiceObject");
    key.SetDWORDValue(u"Interface", interfaceKind);
    key.SetStringValue(u"IPAddr", address);
    key.SetDWORDValue(u"IPPort", ipPort);
    // Written whatever interfaceKind is, so each entry carries both network and serial settings.
    key.SetStringValue(u"Port", u"COM1");
}

void ServiceObjectsOnScriptedPorts::WriteDrawer(const OLECHAR* name, const OLECHAR* connPrinter) {
    CRegKey key = CreateEntry(u"CashDrawer", name);
    key.SetStringValue(u"ConnPrinter", connPrinter);
    key.SetDWORDValue(u"PinNo", 0);
    key.SetDWORDValue(u"PulseOnTime", 100);
    key.SetDWORDValue(u"PulseOffTime", 100);
}

void ServiceObjectsOnScriptedPorts::WriteMsr(const OLECHAR* name, const OLECHAR* connPrinter) {
    CRegKey key = CreateEntry(u"MSR", name);
    // No check that a printer entry of this name exists.
    key.SetStringValue(u"ConnPrinter", connPrinter);
    key.SetDWORDValue(u"DeviceTrack", 0);
}

}  // namespace qlpos::test
