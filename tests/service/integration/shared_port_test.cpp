// A printer, its cash drawer and its card reader in one process, through the control objects
// and the loaded library, against the virtual printer on each interface: the three open onto
// one shared port and claim it together, in any order.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/virtual_printer_devices.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;

const std::u16string kRoot = u"Software\\OLEforRetail\\ServiceOPOS\\";

class SharedPortEndToEnd : public DevicesOnVirtualPrinter {
  protected:
    // The demo's three entries: QL-80 on the transport, QLStdCD and QL-80_MSR naming it.
    void WriteEntries() {
        WritePrinterEntry();
        WriteDrawerEntry();
        WriteMsrEntry();
    }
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

// Two printer objects (and two card readers) of one application on one printer: the claim is
// the first one's until it releases it; the second's claim times out and leaves the first
// printing with its status replies.
TEST_P(SharedPortEndToEnd, ASecondObjectOfAClassCannotClaimWhileTheFirstHoldsIt) {
    WriteEntries();
    opos::POSPrinter first;
    opos::POSPrinter second;
    opos::MSR firstReader;
    opos::MSR secondReader;
    ASSERT_EQ(first.Open(u"QL-80"), OPOS_SUCCESS);
    ASSERT_EQ(second.Open(u"QL-80"), OPOS_SUCCESS);
    ASSERT_EQ(firstReader.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    ASSERT_EQ(secondReader.Open(u"QL-80_MSR"), OPOS_SUCCESS);

    ASSERT_EQ(first.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(second.ClaimDevice(0), OPOS_E_TIMEOUT);
    EXPECT_FALSE(second.Claimed());
    ASSERT_EQ(firstReader.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(secondReader.ClaimDevice(0), OPOS_E_TIMEOUT);
    EXPECT_FALSE(secondReader.Claimed());

    EXPECT_EQ(first.DeviceEnabled(true), OPOS_SUCCESS);
    EXPECT_EQ(first.PrintNormal(PTR_S_RECEIPT, "still mine\n"), OPOS_SUCCESS)
        << "the first printer's status reply came to it";

    EXPECT_EQ(first.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(firstReader.ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(second.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(secondReader.ClaimDevice(1000), OPOS_SUCCESS);
    EXPECT_EQ(second.DeviceEnabled(true), OPOS_SUCCESS);
    EXPECT_EQ(second.PrintNormal(PTR_S_RECEIPT, "now yours\n"), OPOS_SUCCESS);
    for (opos::CControlObject* control :
         std::initializer_list<opos::CControlObject*>{&first, &second, &firstReader, &secondReader})
        EXPECT_EQ(control->Close(), OPOS_SUCCESS);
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

INSTANTIATE_TEST_SUITE_P(Transports, SharedPortEndToEnd,
                         ::testing::Values(TcpTransport(), PtyTransport(), UsbTransport()),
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
