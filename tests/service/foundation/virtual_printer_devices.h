// The demo's devices on the virtual printer, through the registered library: the printer entry
// QL-80 on a transport the test is run for, and the cash drawer QLStdCD and card reader
// QL-80_MSR that name it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/comm/comm.h"
#include "platform/registry/registry.h"
#include "sim/com_name.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/server_fixture.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

struct Transport {
    std::string name;
    // Starts the virtual printer and writes the printer entry's connection values; folder is
    // the test's own, for a fake device tree.
    std::function<bool(sim::CVirtualPrinter&, CRegKey&, const TempDir& folder)> start;
    // The virtual printer counts each connection (a TCP client); a pseudo-terminal or USB
    // printer is one connection for its whole life.
    bool countsConnections = false;
};

inline void PrintTo(const Transport& transport, std::ostream* out) {
    *out << transport.name;
}

// The virtual printer on TCP, on a pseudo-terminal entered as COM7, and on USB in a fake
// device tree.
inline Transport TcpTransport() {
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

inline Transport PtyTransport() {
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

inline Transport UsbTransport() {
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

// A device entry whose default value is progId, open for more values.
inline CRegKey DeviceEntry(const char16_t* deviceClass, const char16_t* name,
                           const char16_t* progId) {
    CRegKey key;
    const WString path =
        WString(u"Software\\OLEforRetail\\ServiceOPOS\\") + deviceClass + u"\\" + name;
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
    key.SetStringValue(u"", progId);
    return key;
}

// QLStdCD on QL-80: pin 2 (PinNo 0), 100 ms on and off.
inline void WriteDrawerEntry() {
    CRegKey drawer = DeviceEntry(u"CashDrawer", u"QLStdCD", u"QLPOSPrinter.CashDrawerSO");
    drawer.SetStringValue(u"ConnPrinter", u"QL-80");
    drawer.SetDWORDValue(u"PinNo", 0);
    drawer.SetDWORDValue(u"PulseOnTime", 100);
    drawer.SetDWORDValue(u"PulseOffTime", 100);
}

// QL-80_MSR on QL-80.
inline void WriteMsrEntry() {
    CRegKey msr = DeviceEntry(u"MSR", u"QL-80_MSR", u"QLPOSPrinter.MsrSO");
    msr.SetStringValue(u"ConnPrinter", u"QL-80");
    msr.SetDWORDValue(u"DeviceTrack", 0);
    msr.SetDWORDValue(u"WaitTime", 100);
}

// The registered library and the virtual printer on the test's transport; stopped, and the
// COM name and device tree it used given back, at the end.
class DevicesOnVirtualPrinter : public RegisteredServer,
                                public ::testing::WithParamInterface<Transport> {
  protected:
    void TearDown() override {
        m_sim.Stop();
        sim::RemoveComName(m_ptyPath);
        SetDeviceRoot({});
        RegisteredServer::TearDown();
    }

    // Starts the virtual printer and writes QL-80 on it.
    void WritePrinterEntry() {
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(GetParam().start(m_sim, printer, m_folder)) << m_sim.LastError();
        m_ptyPath = m_sim.PtyPath();
    }

    sim::CVirtualPrinter m_sim;
    TempDir m_folder;
    std::string m_ptyPath;
};

}  // namespace qlpos::test
