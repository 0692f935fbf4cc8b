// The trace as the person who must find out why reads it: a claim that fails is explained by
// its lines alone (the address refused, the serial device that is not there, each attempt), a
// model file that cannot be read says so with the defaults used, a device entry's Trace value
// switches the trace on, and neither a card's tracks nor a receipt's text ever reach it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/service_object.h"
#include "platform/opos/opos.h"
#include "platform/trace/trace.h"
#include "service/foundation/claim_retry.h"
#include "service/printer/service_object.h"
#include "sim/virtual_printer.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/held_object.h"

namespace qlpos::test {
namespace {

// Every trace line of the test, kept from the journal and standard error; the trace is off
// again afterwards. Read the lines only once the devices are closed (their threads write them).
class TraceSeam : public RegisteredServer {
  protected:
    void SetUp() override {
        RegisteredServer::SetUp();
        trace::DivertForTesting(&m_lines);
    }
    void TearDown() override {
        trace::StopCaptureForTesting();
        m_sim.Stop();
        RegisteredServer::TearDown();
    }
    bool Traced(const std::string& text) const { return m_lines.find(text) != std::string::npos; }

    // QL-80 with the trace switched on by its entry, and no model file of its own.
    CRegKey PrinterEntry() {
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        printer.SetDWORDValue(u"Trace", 1);
        return printer;
    }
    // A TCP port on which nothing listens: the virtual printer's, once it has stopped.
    DWORD RefusingPort() {
        EXPECT_TRUE(m_sim.StartTcp()) << m_sim.LastError();
        const DWORD port = m_sim.TcpPort();
        m_sim.Stop();
        return port;
    }

    std::string m_lines;
    sim::CVirtualPrinter m_sim;
    TempDir m_folder;
};

struct RefusedClaim {
    const char* name;
    // Writes the connection values; returns the lines that must explain the failure.
    std::function<std::vector<std::string>(TraceSeam&, CRegKey&, const TempDir&, DWORD port)>
        connect;
};

void PrintTo(const RefusedClaim& claim, std::ostream* out) {
    *out << claim.name;
}

class FailedClaim : public TraceSeam, public ::testing::WithParamInterface<RefusedClaim> {};

// ClaimDevice(1500) tries three times a second apart (the waits are skipped here); each
// attempt's line follows the port's own line saying why it did not open.
TEST_P(FailedClaim, IsExplainedByTheTraceAlone) {
    const DWORD refusing = RefusingPort();
    CRegKey printer = PrinterEntry();
    const std::vector<std::string> why = GetParam().connect(*this, printer, m_folder, refusing);
    // The printer of this program's own service library, whose claim waits are replaced.
    const ClaimWaitFunction before = SetClaimWaitFunction([](DWORD) {});
    Held<ServiceObject> service;
    opos::POSPrinter device;
    ASSERT_EQ(opos::OpenServiceObject(device, service.Get(), u"QL-80"), OPOS_SUCCESS);
    EXPECT_EQ(device.ClaimDevice(1500), OPOS_E_TIMEOUT);
    device.Close();
    SetClaimWaitFunction(before);

    for (const std::string& line : why)
        EXPECT_TRUE(Traced(line)) << line << "\nnot in:\n" << m_lines;
    for (const char* attempt : {"attempt 1 of 3: the printer's port did not open, next in 1000 ms",
                                "attempt 3 of 3: the printer's port did not open\n",
                                "gave up after 3 attempts (OPOS_E_TIMEOUT)"}) {
        EXPECT_TRUE(Traced("device: POSPrinter\\QL-80: ClaimDevice(1500) " + std::string(attempt)))
            << attempt << "\nnot in:\n"
            << m_lines;
    }
}

const RefusedClaim kRefusedClaims[] = {
    {"PrinterSwitchedOff",
     [](TraceSeam&, CRegKey& printer, const TempDir&, DWORD port) {
         printer.SetDWORDValue(u"Interface", 2);
         printer.SetStringValue(u"IPAddr", u"127.0.0.1");
         printer.SetDWORDValue(u"IPPort", port);
         const std::string address = "127.0.0.1:" + std::to_string(port);
         return std::vector<std::string>{
             "port: TCP/IP " + address + ": made for the process's devices\n",
             "port: TCP/IP " + address + ": connect " + address + ": Connection refused\n"};
     }},
    {"SerialDeviceNotThere",
     [](TraceSeam&, CRegKey& printer, const TempDir& folder, DWORD) {
         const std::string path = (folder.Path() / "ttyGONE").string();
         printer.SetDWORDValue(u"Interface", 0);
         printer.SetStringValue(u"Port", Utf8ToWide(path).c_str());
         printer.SetStringValue(u"BaudRate", u"115200");
         return std::vector<std::string>{"port: serial " + path +
                                         " 115200 8 None 1: open: No such file or directory\n"};
     }},
};

INSTANTIATE_TEST_SUITE_P(Connection, FailedClaim, ::testing::ValuesIn(kRefusedClaims),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry naming a model file that is not there opens with the model defaults, and the trace
// says which file could not be read and what was used instead.
TEST_F(TraceSeam, AModelFileThatCannotBeReadGivesItsLineAndTheDefaultsUsed) {
    CRegKey printer = PrinterEntry();
    ASSERT_TRUE(TcpTransport().start(m_sim, printer, m_folder)) << m_sim.LastError();
    const std::string model = (m_folder.Path() / "QLP-GONE.ini").string();
    printer.SetStringValue(u"IniPath", Utf8ToWide(model).c_str());
    opos::POSPrinter device;
    ASSERT_EQ(device.Open(u"QL-80"), OPOS_SUCCESS);
    EXPECT_EQ(device.GetPropertyNumber(PIDXPtr_RecLineChars), 32);
    device.Close();
    EXPECT_TRUE(Traced("printer: POSPrinter\\QL-80: the model file " + model +
                       " could not be read: No such file or directory; the defaults are used: "
                       "DeviceName \"QLP Printer\", RecLineChars 32, CharacterSet 437, "
                       "Resolution 203, CapPowerReporting 0\n"))
        << m_lines;
}

// Only the DWORD 1 switches the trace on; an entry without it leaves the trace off.
TEST_F(TraceSeam, TheEntrysTraceValueOfOneSwitchesTheTraceOn) {
    struct Case {
        const char* name;
        std::optional<DWORD> value;
        bool on;
    };
    const Case cases[] = {
        {"none", std::nullopt, false}, {"0", 0, false}, {"2", 2, false}, {"1", 1, true}};
    {
        CRegKey entry = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        ASSERT_TRUE(TcpTransport().start(m_sim, entry, m_folder)) << m_sim.LastError();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegKey printer = DeviceEntry(u"POSPrinter", u"QL-80", u"QLPOSPrinter.ServiceObject");
        printer.DeleteValue(u"Trace");
        if (c.value)
            printer.SetDWORDValue(u"Trace", *c.value);
        opos::POSPrinter device;
        ASSERT_EQ(device.Open(u"QL-80"), OPOS_SUCCESS);
        EXPECT_EQ(device.ClaimDevice(1000), OPOS_SUCCESS);
        device.Close();
        EXPECT_EQ(trace::IsOn(), c.on);
        EXPECT_EQ(Traced("device: POSPrinter\\QL-80: entry read from the registry store"), c.on)
            << m_lines;
        EXPECT_EQ(Traced("device: POSPrinter\\QL-80: ClaimDevice(1000) claimed at attempt 1"), c.on)
            << m_lines;
    }
}

// A card swiped and a receipt printed with the trace on: the trace has their lengths, never
// a track, the account number, the holder's name or the receipt's words.
TEST_F(TraceSeam, NeitherCardDataNorReceiptTextReachesTheTrace) {
    const std::string account = "4111111111111111";
    const std::string track1 = "B" + account + "^DOE/JOHN Q.MR^2512101" + "00000" + "123";
    const std::string track2 = account + "=25121010000";
    const std::string track3 = "0112345678901234567890";
    const std::u16string receipt = u"Espresso DOPPIO 3.50\nThank you, Mrs Smith\n";
    CRegKey printer = PrinterEntry();
    ASSERT_TRUE(TcpTransport().start(m_sim, printer, m_folder)) << m_sim.LastError();
    WriteMsrEntry();

    opos::POSPrinter device;
    ASSERT_EQ(device.Open(u"QL-80"), OPOS_SUCCESS);
    ASSERT_EQ(device.ClaimDevice(1000), OPOS_SUCCESS);
    device.DeviceEnabled(true);
    EXPECT_EQ(device.PrintNormal(PTR_S_RECEIPT, receipt), OPOS_SUCCESS);

    opos::MSR reader;
    std::atomic<bool> read{false};
    opos::Events events;
    events.DataEvent = [&read](opos::Long) { read = true; };
    reader.SetEvents(events);
    ASSERT_EQ(reader.Open(u"QL-80_MSR"), OPOS_SUCCESS);
    ASSERT_EQ(reader.ClaimDevice(1000), OPOS_SUCCESS);
    reader.SetPropertyNumber(PIDX_DataEventEnabled, 1);
    reader.DeviceEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return m_sim.MsrArmed(); }));
    ASSERT_TRUE(m_sim.Swipe(track1, track2, track3));
    ASSERT_TRUE(PumpUntil([&] { return read.load(); }));
    EXPECT_EQ(reader.GetPropertyString(PIDXMsr_AccountNumber), Utf8ToWide(account));
    reader.Close();
    device.Close();

    EXPECT_TRUE(Traced("printer: POSPrinter\\QL-80: PrintNormal(2, " +
                       std::to_string(receipt.size()) + " characters): 0\n"))
        << m_lines;
    EXPECT_TRUE(Traced("msr: MSR\\QL-80_MSR: card read, reply of ")) << m_lines;
    // The fields of the tracks read (76, 37 and 104 bytes), not what they hold.
    EXPECT_TRUE(Traced(" bytes, track fields 76/37/104: DataEvent\n")) << m_lines;
    for (const std::string& secret :
         {account, track1, track2, track3, std::string("DOE"), std::string("JOHN"),
          std::string("Espresso"), std::string("DOPPIO"), std::string("Smith")}) {
        EXPECT_FALSE(Traced(secret)) << secret << " in:\n" << m_lines;
    }
}

}  // namespace
}  // namespace qlpos::test
