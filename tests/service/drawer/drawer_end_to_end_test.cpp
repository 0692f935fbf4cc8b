// The cash drawer the whole way: the CashDrawer control object loads the library by ProgID
// from a temporary registry store, and the virtual printer, on TCP or a pseudo-terminal,
// receives the kick; the interactive check health is driven by the scripted dialog backend.
#include <gtest/gtest.h>

#include <chrono>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "platform/ui/scripted_backend.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/virtual_printer_devices.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

// The raw bytes expected on the wire; ExpectKicks checks the same kick as the simulator decodes
// it.
const BYTE kKick[] = {0x1B, 0x70, 0x00, 0x32, 0x32};
// The check-health dialog's ids.
constexpr UINT kCheckHealthDialog = 5011;
// Control ids inside the dialog: the button that kicks and the text that names the connected
// printer.
constexpr int kOpenCashDrawer = 5009;
constexpr int kConnectedPrinter = 5010;

class DrawerEndToEnd : public DevicesOnVirtualPrinter {
  protected:
    void SetUp() override {
        // GoogleTest calls only this override, so the base set-up has to be called by hand, and it
        // comes before the two entries are written.
        DevicesOnVirtualPrinter::SetUp();
        WritePrinterEntry();
        WriteDrawerEntry();
    }

    // count is the total since the test began, not the number of new kicks. The wait ends once
    // that many have arrived, and the exact size check then catches any extra one already
    // recorded.
    void ExpectKicks(size_t count) {
        EXPECT_TRUE(m_sim.WaitForCommands("drawer-kick", count, 10s))
            << m_sim.CountCommands("drawer-kick");
        const auto kicks = m_sim.Kicks();
        ASSERT_EQ(kicks.size(), count);
        for (const sim::DrawerKick& kick : kicks) {
            // The entry's defaults as the simulator reads them: the 0x00 in the kick means pin 2,
            // and 0x32 is 50, doubled to 100 ms.
            EXPECT_EQ(kick.pin, 2);
            EXPECT_EQ(kick.onMs, 100);
            EXPECT_EQ(kick.offMs, 100);
        }
    }
};

TEST_P(DrawerEndToEnd, OpenDrawerKicksThePrintersDrawer) {
    opos::CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    EXPECT_EQ(drawer.OpenDrawer(), OPOS_E_ILLEGAL) << "not connected before the claim";
    ASSERT_EQ(drawer.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(drawer.OpenDrawer(), OPOS_SUCCESS);
    // The bytes travel through a real transport, so their arrival is awaited for up to ten seconds
    // instead of being checked at once.
    EXPECT_TRUE(m_sim.WaitForBytes(std::span<const BYTE>(kKick), 10s));
    ExpectKicks(1);
    EXPECT_EQ(drawer.GetPropertyNumber(PIDXCash_DrawerOpened), 0);
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
}

TEST_P(DrawerEndToEnd, AnUnclaimedDrawerKicksThroughThePrintersConnection) {
    opos::POSPrinter printer;
    opos::CashDrawer drawer;
    ASSERT_EQ(printer.Open(u"QL-80"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    // Only the printer claims. Its connection is the one the drawer's kick goes through.
    ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(drawer.OpenDrawer(), OPOS_SUCCESS);
    ExpectKicks(1);
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
}

TEST_P(DrawerEndToEnd, InteractiveCheckHealthKicksFromItsDialog) {
    CScriptedDialogBackend backend;
    CScopedDialogBackend installed(&backend);
    backend.Expect(kCheckHealthDialog, [&](CDialogDriver& user) {
        EXPECT_EQ(user.Text(kConnectedPrinter), u"Connected Printer : QL-80");
        EXPECT_TRUE(user.Click(kOpenCashDrawer));
        // Waits while the dialog is still open, so the first kick is known to come from the button
        // and not from anything that happens after OK.
        EXPECT_TRUE(user.WaitUntil([&] { return m_sim.CountCommands("drawer-kick") == 1; }, 10s));
        EXPECT_TRUE(user.Click(IDOK));
    });
    opos::CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.ClaimDevice(1000), OPOS_SUCCESS);
    drawer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
    // The property setter's outcome is read through ResultCode; the interactive check below needs
    // the device enabled.
    ASSERT_EQ(drawer.ResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(drawer.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    ExpectKicks(1);
    ASSERT_EQ(backend.Dialogs().size(), 1u);
    EXPECT_TRUE(backend.Dialogs()[0].scripted);
    EXPECT_EQ(backend.Dialogs()[0].result, IDOK);

    EXPECT_EQ(drawer.CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    // One kick from the dialog and one from the external check make two in all.
    ExpectKicks(2);
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
}

// Runs each of the three tests once over TCP and once over a pseudo-terminal, so six runs, named
// after their transport.
INSTANTIATE_TEST_SUITE_P(Transports, DrawerEndToEnd,
                         ::testing::Values(TcpTransport(), PtyTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
