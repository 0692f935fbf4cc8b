// The printer, drawer and MSR service objects over scripted ports: a registry store with
// device entries, a port factory that records what it was asked to make, and a claim wait
// that records its intervals instead of sleeping.
#pragma once

#include <memory>
#include <vector>

#include "platform/automation/comptr.h"
#include "service/drawer/cash_drawer_so.h"
#include "service/foundation/claim_retry.h"
#include "service/msr/msr_so.h"
#include "service/ports/shared_port.h"
#include "service/printer/service_object.h"
#include "tests/service/ports/scripted_port.h"
#include "tests/support/fixtures.h"
#include "tests/support/held_object.h"

namespace qlpos::test {

struct Printer : Held<ServiceObject> {
    LONG Open(const OLECHAR* name = u"P") { return Held::Open(u"POSPrinter", name); }
};
struct Drawer : Held<CCashDrawerSO> {
    LONG Open(const OLECHAR* name = u"D") { return Held::Open(u"CashDrawer", name); }
};
struct Msr : Held<CMsrSO> {
    LONG Open(const OLECHAR* name = u"M") { return Held::Open(u"MSR", name); }
};

class ServiceObjectsOnScriptedPorts : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A printer entry on TCP/IP (or another Interface value), a drawer and an MSR entry
    // naming connPrinter.
    static void WritePrinter(const OLECHAR* name, DWORD interfaceKind = 2,
                             const OLECHAR* address = u"127.0.0.1", DWORD ipPort = 9100);
    static void WriteDrawer(const OLECHAR* name, const OLECHAR* connPrinter);
    static void WriteMsr(const OLECHAR* name, const OLECHAR* connPrinter);

    // The shared port as the scripted port the factory made.
    static ScriptedPort* Shared() { return static_cast<ScriptedPort*>(g_pSharedPort.load()); }

    TempRegistry m_registry;
    std::vector<DeviceConnection> m_made;  // one per port the factory made
    ScriptedPort::Kind m_kind = ScriptedPort::Kind::Stream;
    bool m_opens = true;  // ports made from now on can connect
};

// Intervals the claims waited, in order (the test thread's claims only).
std::vector<DWORD>& ClaimWaits();

}  // namespace qlpos::test
