// ClaimDevice's retry plan on a port that will not open: how many attempts each Timeout
// makes and how long it waits between them, the same for the printer (Attach as client 1),
// the MSR (Attach as client 2) and the drawer (Open). The waits are recorded, not slept.
#include <string>

#include "platform/opos/opos.h"
#include "tests/service/ports/service_objects.h"

namespace qlpos::test {
namespace {

struct PlanCase {
    LONG timeout;
    LONG result;
    int attempts;
    std::vector<DWORD> waits;
    DWORD connectLimit = 0;  // each attempt's, in ms
};

std::vector<DWORD> Seconds(size_t count) {
    return std::vector<DWORD>(count, 1000);
}

// An attempt waits for the connection as long as the Timeout, never longer than a status reply
// is awaited; one attempt (0) and OPOS_FOREVER get that whole.
constexpr DWORD kMost = CPort::kConnectLimitMs;
const PlanCase kPlans[] = {
    {0, OPOS_E_TIMEOUT, 1, {}, kMost},
    {1, OPOS_E_TIMEOUT, 2, {1}, 1},
    {250, OPOS_E_TIMEOUT, 2, {250}, 250},
    {1000, OPOS_E_TIMEOUT, 2, {1000}, 1000},
    {1001, OPOS_E_TIMEOUT, 3, Seconds(2), 1001},
    {2500, OPOS_E_TIMEOUT, 4, Seconds(3), 2500},
    {6000, OPOS_E_TIMEOUT, 8, Seconds(7), kMost},
    {OPOS_FOREVER, OPOS_E_TIMEOUT, 3602, Seconds(3601), kMost},
    {-2, OPOS_E_ILLEGAL, 0, {}},
    {-1000, OPOS_E_ILLEGAL, 0, {}},
};

class ClaimRetries : public ServiceObjectsOnScriptedPorts {
  protected:
    void SetUp() override {
        ServiceObjectsOnScriptedPorts::SetUp();
        m_opens = false;
        WritePrinter(u"P");
        WriteDrawer(u"D", u"P");
        WriteMsr(u"M", u"P");
    }

    // Runs every plan through claim and checks attempts, waits and the claim's outcome.
    template <class Object>
    void CheckPlans(Object& object) {
        ASSERT_EQ(object.Open(), OPOS_SUCCESS);
        for (const PlanCase& plan : kPlans) {
            SCOPED_TRACE("Timeout " + std::to_string(plan.timeout));
            ClaimWaits().clear();
            const int before = Shared()->OpenAttempts();
            Shared()->TakeConnectLimits();
            EXPECT_EQ(object->ClaimDevice(plan.timeout), plan.result);
            EXPECT_EQ(object->GetPropertyNumber(PIDX_ResultCode), plan.result);
            EXPECT_EQ(Shared()->OpenAttempts() - before, plan.attempts);
            EXPECT_EQ(ClaimWaits(), plan.waits);
            EXPECT_EQ(Shared()->TakeConnectLimits(),
                      std::vector<DWORD>(static_cast<size_t>(plan.attempts), plan.connectLimit));
            EXPECT_EQ(object->GetPropertyNumber(PIDX_Claimed), 0);
            EXPECT_EQ(Shared()->OpenCount(), 0u);
            // A claim that gave up leaves no window of its object with the port.
            EXPECT_EQ(Shared()->PrinterWindow(), nullptr);
            EXPECT_EQ(Shared()->MsrWindow(), nullptr);
        }
        EXPECT_EQ(Shared()->ReaderStarts(), 0);
        EXPECT_EQ(object->CloseService(), OPOS_SUCCESS);
    }
};

TEST_F(ClaimRetries, PrinterAttachesByThePlan) {
    Printer printer;
    CheckPlans(printer);
}

TEST_F(ClaimRetries, MsrAttachesByThePlan) {
    Msr msr;
    CheckPlans(msr);
}

TEST_F(ClaimRetries, DrawerOpensByThePlan) {
    Drawer drawer;
    CheckPlans(drawer);
}

TEST_F(ClaimRetries, AClaimSucceedsAtTheRetryWhenThePortComesUp) {
    Printer printer;
    Drawer drawer;
    ASSERT_EQ(printer.Open(), OPOS_SUCCESS);
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    // The port comes up during the second wait.
    SetClaimWaitFunction(+[](DWORD milliseconds) {
        ClaimWaits().push_back(milliseconds);
        if (ClaimWaits().size() == 2)
            static_cast<ScriptedPort*>(g_pSharedPort.load())->SetOpens(true);
    });
    EXPECT_EQ(printer->ClaimDevice(5000), OPOS_SUCCESS);
    EXPECT_EQ(ClaimWaits(), Seconds(2));
    EXPECT_EQ(Shared()->OpenAttempts(), 3);
    EXPECT_EQ(printer->GetPropertyNumber(PIDX_Claimed), 1);
    EXPECT_NE(Shared()->PrinterWindow(), nullptr);
    EXPECT_EQ(Shared()->ReaderStarts(1), 1);

    // Once open, a drawer's claim needs no retry: the port counts its opens.
    ClaimWaits().clear();
    EXPECT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS);
    EXPECT_TRUE(ClaimWaits().empty());
    EXPECT_EQ(Shared()->OpenCount(), 2u);
    printer->CloseService();
    drawer->CloseService();
}

}  // namespace
}  // namespace qlpos::test
