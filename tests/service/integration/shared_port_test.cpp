// A printer, its cash drawer and its card reader in one process, through the control objects
// and the loaded library, against the virtual printer on each interface: the three open onto
// one shared port and claim it together, in any order.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "controls/controls.h"
#include "platform/comm/comm.h"
#include "platform/opos/opos.h"
#include "sim/com_name.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/server_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

const std::u16string kRoot = u"Software\\OLEforRetail\\ServiceOPOS\\";

struct Transport {
    std::string name;
    // Starts the virtual printer and writes the printer entry's connection values.
    std::function<bool(sim::CVirtualPrinter&, CRegKey&, const TempDir&)> start;
    // The virtual printer counts each connection (a TCP client); a pseudo-terminal or USB
    // printer is one connection for its whole life.
    bool countsConnections = false;
};

void PrintTo(const Transport& transport, std::ostream* out) {
    *out << transport.name;
}

class SharedPortEndToEnd : public RegisteredServer,
                           public ::testing::WithParamInterface<Transport> {
  protected:
    void TearDown() override {
        m_sim.Stop();
        sim::RemoveComName(m_ptyPath);
        SetDeviceRoot({});
        RegisteredServer::TearDown();
    }

    // The demo's three entries: QL-80 on the transport, QLStdCD and QL-80_MSR naming it.
    void WriteEntries() {
        CRegKey printer = Entry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(GetParam().start(m_sim, printer, m_folder)) << m_sim.LastError();
        m_ptyPath = m_sim.PtyPath();
        CRegKey drawer = Entry(u"CashDrawer", u"QLStdCD", u"QLPOSPrinter.CashDrawerSO");
        drawer.SetStringValue(u"ConnPrinter", u"QL-80");
        drawer.SetDWORDValue(u"PinNo", 0);
        drawer.SetDWORDValue(u"PulseOnTime", 100);
        drawer.SetDWORDValue(u"PulseOffTime", 100);
        CRegKey msr = Entry(u"MSR", u"QL-80_MSR", u"QLPOSPrinter.MsrSO");
        msr.SetStringValue(u"ConnPrinter", u"QL-80");
        msr.SetDWORDValue(u"DeviceTrack", 0);
        msr.SetDWORDValue(u"WaitTime", 100);
    }

    static CRegKey Entry(const char16_t* deviceClass, const char16_t* name,
                         const char16_t* progId) {
        CRegKey key;
        EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, (kRoot + deviceClass + u"\\" + name).c_str()),
                  ERROR_SUCCESS);
        key.SetStringValue(u"", progId);
        return key;
    }

    sim::CVirtualPrinter m_sim;
    TempDir m_folder;
    std::string m_ptyPath;
};

TEST_P(SharedPortEndToEnd, PrinterDrawerAndMsrClaimTheOnePort) {
    WriteEntries();
    opos::CashDrawer drawer;
    opos::POSPrinter printer;
    opos::MSR msr;
    // The drawer comes first: the port is made from the printer entry it names.
    ASSERT_EQ(drawer.Open(u"QLStdCD"), OPOS_SUCCESS);
    ASSERT_EQ(printer.Open(u"QL-80"), OPOS_SUCCESS);
    ASSERT_EQ(msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);

    // A serial port opens exclusively, so three connections could not all succeed.
    EXPECT_EQ(drawer.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(msr.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_TRUE(m_sim.WaitForConnections(1, 10s));
    EXPECT_EQ(m_sim.Connections(), 1u);

    // Releases in any order leave the others' claims working.
    EXPECT_EQ(printer.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(printer.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(msr.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(printer.ClaimDevice(0), OPOS_SUCCESS) << "the drawer keeps the connection open";
    EXPECT_EQ(m_sim.Connections(), 1u);
    EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(msr.ClaimDevice(0), OPOS_SUCCESS) << "the printer's close left the port";
    EXPECT_EQ(drawer.Close(), OPOS_SUCCESS);
    EXPECT_EQ(msr.Close(), OPOS_SUCCESS);
}

// After the last close the port is gone with its connection (a serial device, opened
// exclusively, would refuse the next claim otherwise); the next claim connects anew.
TEST_P(SharedPortEndToEnd, PortIsMadeAgainAfterTheLastCloseAndConnectsAnew) {
    WriteEntries();
    for (int round = 1; round <= 2; ++round) {
        opos::POSPrinter printer;
        opos::MSR msr;
        ASSERT_EQ(msr.Open(u"QL-80_MSR"), OPOS_SUCCESS);
        ASSERT_EQ(printer.Open(u"QL-80"), OPOS_SUCCESS);
        ASSERT_EQ(msr.ClaimDevice(1000), OPOS_SUCCESS) << "round " << round;
        ASSERT_EQ(printer.ClaimDevice(1000), OPOS_SUCCESS) << "round " << round;
        if (GetParam().countsConnections) {
            EXPECT_TRUE(m_sim.WaitForConnections(round, 10s));
            EXPECT_EQ(m_sim.Connections(), static_cast<size_t>(round));
        }
        EXPECT_EQ(msr.Close(), OPOS_SUCCESS);
        EXPECT_EQ(printer.Close(), OPOS_SUCCESS);
    }
}

Transport Tcp() {
    return {"Tcp",
            [](sim::CVirtualPrinter& sim, CRegKey& printer, const TempDir&) {
                if (!sim.StartTcp())
                    return false;
                printer.SetDWORDValue(u"Interface", 2);
                printer.SetStringValue(u"IPAddr", u"127.0.0.1");
                printer.SetDWORDValue(u"IPPort", sim.TcpPort());
                return true;
            },
            true};
}

Transport Pty() {
    return {"Pty", [](sim::CVirtualPrinter& sim, CRegKey& printer, const TempDir&) {
                if (!sim.StartPty() || sim::EnterComName(sim.PtyPath(), "COM7") != ERROR_SUCCESS)
                    return false;
                printer.SetDWORDValue(u"Interface", 0);
                printer.SetDWORDValue(u"Bluetooth", 0);
                printer.SetStringValue(u"Port", u"COM7");
                printer.SetStringValue(u"BaudRate", u"115200");
                printer.SetStringValue(u"DataBit", u"8");
                printer.SetStringValue(u"Parity", u"None");
                printer.SetStringValue(u"StopBit", u"1");
                return true;
            }};
}

Transport Usb() {
    return {"Usb", [](sim::CVirtualPrinter& sim, CRegKey& printer, const TempDir& folder) {
                SetDeviceRoot(folder.Path());
                sim::UsbIdentity identity;
                identity.productId = "0202";
                identity.serial = "QLSIM0001";
                if (!sim.StartUsb(folder.Path(), identity))
                    return false;
                printer.SetDWORDValue(u"Interface", 1);
                printer.SetStringValue(u"UsbPID", u"0202");
                printer.SetStringValue(u"UsbSN", u"qlsim0001");
                return true;
            }};
}

INSTANTIATE_TEST_SUITE_P(Transports, SharedPortEndToEnd, ::testing::Values(Tcp(), Pty(), Usb()),
                         [](const auto& info) { return info.param.name; });

TEST_F(RegisteredServer, ClaimOnAPrinterThatDoesNotAnswerTimesOut) {
    sim::CVirtualPrinter gone;
    ASSERT_TRUE(gone.StartTcp());
    const DWORD port = gone.TcpPort();
    gone.Stop();
    CRegKey printer;
    ASSERT_EQ(printer.Create(HKEY_LOCAL_MACHINE, (kRoot + u"POSPrinter\\QL-80").c_str()),
              ERROR_SUCCESS);
    printer.SetStringValue(u"", u"QLPOSPrinter.ServiceObject");
    printer.SetDWORDValue(u"Interface", 2);
    printer.SetStringValue(u"IPAddr", u"127.0.0.1");
    printer.SetDWORDValue(u"IPPort", port);
    opos::POSPrinter control;
    ASSERT_EQ(control.Open(u"QL-80"), OPOS_SUCCESS);
    EXPECT_EQ(control.ClaimDevice(0), OPOS_E_TIMEOUT);
    EXPECT_EQ(control.GetPropertyNumber(PIDX_Claimed), 0);
    EXPECT_EQ(control.Close(), OPOS_SUCCESS);
}

}  // namespace
}  // namespace qlpos::test
