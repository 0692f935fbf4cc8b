// ClaimDevice against a TCP/IP printer that takes no connection (its queue full, as a printer
// that is off or out of reach behind a router): each attempt waits for the connection no
// longer than the claim's Timeout, so the claim answers OPOS_E_TIMEOUT in about the time its
// retry plan takes. The waits between attempts are recorded, not slept.
#include <chrono>

#include "platform/opos/opos.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/service/ports/service_objects.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

class ClaimOverTcp : public ServiceObjectsOnScriptedPorts {
  protected:
    void SetUp() override {
        ServiceObjectsOnScriptedPorts::SetUp();
        SetPortFactory({});  // the real TCP/IP port
        ASSERT_TRUE(m_printer.Full());
        WritePrinter(u"P", 2, u"127.0.0.1", m_printer.Port());
        WriteDrawer(u"D", u"P");
        WriteMsr(u"M", u"P");
    }

    // Claims with timeout, which makes two attempts with one recorded wait between them;
    // both attempts must have waited for the connection, and no longer than they may.
    template <class Object>
    void ExpectClaimTimesOut(Object& object, LONG timeout) {
        ASSERT_EQ(object.Open(), OPOS_SUCCESS);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(object->ClaimDevice(timeout), OPOS_E_TIMEOUT);
        const auto took = std::chrono::steady_clock::now() - start;
        const auto each = std::chrono::milliseconds(timeout);
        EXPECT_GE(took, 2 * each - 20ms) << "the attempts gave the printer their time";
        EXPECT_LT(took, 2 * each + 2s);
        EXPECT_EQ(ClaimWaits(), std::vector<DWORD>{static_cast<DWORD>(timeout)});
        EXPECT_EQ(object->GetPropertyNumber(PIDX_Claimed), 0);
        EXPECT_EQ(object->CloseService(), OPOS_SUCCESS);
    }

    FullListener m_printer;
};

// Before, each attempt waited the socket's 5 s send limit (11.25 s for ClaimDevice(1000) with
// its real pause), and on a routed network the system's connect time-out of minutes.
TEST_F(ClaimOverTcp, PrinterClaimOfOneSecondEndsWithinItsPlan) {
    Printer printer;
    ExpectClaimTimesOut(printer, 1000);
}

TEST_F(ClaimOverTcp, DrawerAndMsrClaimsWaitNoLongerThanTheirTimeout) {
    {
        Drawer drawer;
        ExpectClaimTimesOut(drawer, 250);
    }
    ClaimWaits().clear();
    Msr msr;
    ExpectClaimTimesOut(msr, 250);
}

}  // namespace
}  // namespace qlpos::test
