// The cash drawer the whole way: the CashDrawer control object loads the library by ProgID
// from a temporary registry store, and the virtual printer, on TCP or a pseudo-terminal,
// receives the kick; the interactive check health is driven by the scripted dialog backend.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "platform/ui/scripted_backend.h"
#include "sim/com_name.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/server_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

const std::u16string kRoot = u"Software\\OLEforRetail\\ServiceOPOS\\";
const BYTE kKick[] = {0x1B, 0x70, 0x00, 0x32, 0x32};
// The check-health dialog's ids.
constexpr UINT kCheckHealthDialog = 5011;
constexpr int kOpenCashDrawer = 5009;
constexpr int kConnectedPrinter = 5010;

struct Transport {
    std::string name;
    // Starts the virtual printer and writes the printer entry's connection values.
    std::function<bool(sim::CVirtualPrinter&, CRegKey&)> start;
};

void PrintTo(const Transport& transport, std::ostream* out) {
    *out << transport.name;
}

class DrawerEndToEnd : public RegisteredServer, public ::testing::WithParamInterface<Transport> {
  protected:
    void SetUp() override {
        RegisteredServer::SetUp();
        CRegKey printer = Entry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(GetParam().start(m_sim, printer)) << m_sim.LastError();
        m_ptyPath = m_sim.PtyPath();
        CRegKey drawer = Entry(u"CashDrawer", u"QLStdCD", u"QLPOSPrinter.CashDrawerSO");
        drawer.SetStringValue(u"ConnPrinter", u"QL-80");
        drawer.SetDWORDValue(u"PinNo", 0);
        drawer.SetDWORDValue(u"PulseOnTime", 100);
        drawer.SetDWORDValue(u"PulseOffTime", 100);
    }
    void TearDown() override {
        m_sim.Stop();
        sim::RemoveComName(m_ptyPath);
        RegisteredServer::TearDown();
    }

    static CRegKey Entry(const char16_t* deviceClass, const char16_t* name,
                         const char16_t* progId) {
        CRegKey key;
        EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, (kRoot + deviceClass + u"\\" + name).c_str()),
                  ERROR_SUCCESS);
        key.SetStringValue(u"", progId);
        return key;
    }

    void ExpectKicks(size_t count) {
        EXPECT_TRUE(m_sim.WaitForCommands("drawer-kick", count, 10s))
            << m_sim.CountCommands("drawer-kick");
        const auto kicks = m_sim.Kicks();
        ASSERT_EQ(kicks.size(), count);
        for (const sim::DrawerKick& kick : kicks) {
            EXPECT_EQ(kick.pin, 2);
            EXPECT_EQ(kick.onMs, 100);
            EXPECT_EQ(kick.offMs, 100);
        }
    }

    sim::CVirtualPrinter m_sim;
    std::string m_ptyPath;
};

TEST_P(DrawerEndToEnd, OpenDrawerKicksThePrintersDrawer) {
    opos::CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    EXPECT_EQ(drawer.OpenDrawer(), OPOS_E_ILLEGAL) << "not connected before the claim";
    ASSERT_EQ(drawer.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(drawer.OpenDrawer(), OPOS_SUCCESS);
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
        EXPECT_TRUE(user.WaitUntil([&] { return m_sim.CountCommands("drawer-kick") == 1; }, 10s));
        EXPECT_TRUE(user.Click(IDOK));
    });
    opos::CashDrawer drawer;
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    ASSERT_EQ(drawer.ClaimDevice(1000), OPOS_SUCCESS);
    drawer.SetPropertyNumber(PIDX_DeviceEnabled, 1);
    ASSERT_EQ(drawer.ResultCode(), OPOS_SUCCESS);
    EXPECT_EQ(drawer.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    ExpectKicks(1);
    ASSERT_EQ(backend.Dialogs().size(), 1u);
    EXPECT_TRUE(backend.Dialogs()[0].scripted);
    EXPECT_EQ(backend.Dialogs()[0].result, IDOK);

    EXPECT_EQ(drawer.CheckHealth(OPOS_CH_EXTERNAL), OPOS_SUCCESS);
    ExpectKicks(2);
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
}

Transport Tcp() {
    return {"Tcp", [](sim::CVirtualPrinter& sim, CRegKey& printer) {
                if (!sim.StartTcp())
                    return false;
                printer.SetDWORDValue(u"Interface", 2);
                printer.SetStringValue(u"IPAddr", u"127.0.0.1");
                printer.SetDWORDValue(u"IPPort", sim.TcpPort());
                return true;
            }};
}

Transport Pty() {
    return {"Pty", [](sim::CVirtualPrinter& sim, CRegKey& printer) {
                if (!sim.StartPty() || sim::EnterComName(sim.PtyPath(), "COM7") != ERROR_SUCCESS)
                    return false;
                printer.SetDWORDValue(u"Interface", 0);
                printer.SetStringValue(u"Port", u"COM7");
                printer.SetStringValue(u"BaudRate", u"115200");
                printer.SetStringValue(u"DataBit", u"8");
                printer.SetStringValue(u"Parity", u"None");
                printer.SetStringValue(u"StopBit", u"1");
                return true;
            }};
}

INSTANTIATE_TEST_SUITE_P(Transports, DrawerEndToEnd, ::testing::Values(Tcp(), Pty()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
