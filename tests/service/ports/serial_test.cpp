// CSerial against pseudo-terminals entered as COM ports: the conversion of the entry's strings,
// the path rule, the open steps and the line they leave, exclusive use, reads that never wait,
// the write time-out under XOFF, the serial reader, Close stopping it, and a line that goes away
// and comes back under its name.
#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "platform/registry/registry.h"
#include "service/ports/serial.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/service/ports/serial_usb_lan_support.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::Bytes;
using qlpos::test::PtyPeer;
using Clock = std::chrono::steady_clock;

// One row of the table: the five strings as the entry holds them, then the path and line settings
// the port must report for them.
struct ConversionCase {
    std::u16string port, baud, dataBits, parity, stopBits;
    std::u16string path;
    DWORD baudRate;
    BYTE byteSize, parityCode, stopCode;
};

TEST(SerialSettings, EntryStringsConvertByTheTableAndFallBackToItsDefaults) {
    const ConversionCase cases[] = {
        {u"COM3", u"9600", u"8", u"None", u"1", u"COM3", 9600, 8, NOPARITY, ONESTOPBIT},
        {u"COM12", u"19200", u"7", u"Odd", u"1.5", u"\\\\.\\COM12", 19200, 7, ODDPARITY,
         ONE5STOPBITS},
        {u"COM1", u"38400", u"8", u"Even", u"2", u"COM1", 38400, 8, EVENPARITY, TWOSTOPBITS},
        {u"/dev/rfcomm0", u"57600", u"", u"", u"", u"\\\\.\\/dev/rfcomm0", 57600, 8, NOPARITY,
         ONESTOPBIT},
        {u"COM4", u"115200", u"6", u"even", u"1.0", u"COM4", 115200, 8, NOPARITY, ONESTOPBIT},
        {u"COM5", u"230400", u"7 ", u"NONE", u"2.0", u"COM5", 230400, 8, NOPARITY, ONESTOPBIT},
        {u"", u"14400", u"", u"Mark", u"0", u"\\\\.\\", 57600, 8, NOPARITY, ONESTOPBIT},
        {u"COM6", u"", u"8", u"Odd", u"1", u"COM6", 57600, 8, ODDPARITY, ONESTOPBIT},
    };
    for (const ConversionCase& c : cases) {
        // Names the row by its input strings, since a failed expectation does not stop the loop.
        SCOPED_TRACE(WideToUtf8(c.port + u" " + c.baud + u" " + c.dataBits + u" " + c.parity +
                                u" " + c.stopBits));
        const CSerial port(c.port, c.baud, c.dataBits, c.parity, c.stopBits);
        EXPECT_EQ(port.Path(), c.path);
        EXPECT_EQ(port.BaudRate(), c.baudRate);
        EXPECT_EQ(port.ByteSize(), c.byteSize);
        EXPECT_EQ(port.Parity(), c.parityCode);
        EXPECT_EQ(port.StopBits(), c.stopCode);
        // Construction opens nothing.
        EXPECT_EQ(port.OpenCount(), 0u);
        EXPECT_EQ(port.Handle(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(port.RingCount(), 0u);
    }
}

// Gives each test a pseudo-terminal that can be opened as COM3. The test plays the printer on the
// peer's side while CSerial opens the slave side. A failed assertion in SetUp keeps the test body
// from running.
class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Ok());
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"),
                  ERROR_SUCCESS);
        // The value's name is the device path and its data is the COM name, so finding the device
        // for a COM name means searching the data.
        ASSERT_EQ(key.SetStringValue(Utf8ToWide(peer.SlavePath()).c_str(), u"COM3"), ERROR_SUCCESS);
    }

    qlpos::test::TempRegistry registry;
    PtyPeer peer;
};

TEST_F(SerialPortTest, OpenLeavesThePrinterLineSetAndAHighComNameOpensThroughTheDeviceNamespace) {
    PtyPeer high;
    ASSERT_TRUE(high.Ok());
    CRegKey key;
    // SetUp has already created the key, so it is opened here and COM12 is added beside COM3.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(Utf8ToWide(high.SlavePath()).c_str(), u"COM12"), ERROR_SUCCESS);

    for (const auto& [name, target] : {std::pair{u"COM3", &peer}, std::pair{u"COM12", &high}}) {
        SCOPED_TRACE(WideToUtf8(name));
        CSerial port(name, u"115200", u"8", u"None", u"2");
        ASSERT_TRUE(port.Open());
        termios t{};
        // Line settings belong to the terminal and not to one descriptor, so the peer's own slave
        // descriptor shows what Open has set. They are read while the port is still open.
        ASSERT_EQ(tcgetattr(target->Slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
        EXPECT_NE(t.c_cflag & CSTOPB, 0u);
        // Flow control goes one way: the printer may stop and restart output with 0x13 and 0x11
        // (IXON), but the port does not send these itself (IXOFF clear) and the hardware lines are
        // not used.
        EXPECT_NE(t.c_iflag & IXON, 0u);
        EXPECT_EQ(t.c_iflag & IXOFF, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        const BYTE request[] = {0x1B, 0x76};
        EXPECT_EQ(port.Write(request, 2), 2u);
        // The two bytes must arrive unchanged, which also shows that each name led to its own
        // terminal.
        EXPECT_EQ(target->Receive(2), (Bytes{0x1B, 0x76}));
        port.Close();
    }
}

TEST_F(SerialPortTest, OpenFailsForAMissingPortAndForOneInUse) {
    // No registry value carries COM7, so there is no device to open.
    CSerial missing(u"COM7", u"9600", u"8", u"None", u"1");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.OpenCount(), 0u);

    CSerial first(u"COM3", u"9600", u"8", u"None", u"1");
    CSerial second(u"COM3", u"9600", u"8", u"None", u"1");
    ASSERT_TRUE(first.Open());
    // Both objects name the same device. The second is refused while the first holds it, and the
    // refusal must leave neither a count nor a handle behind.
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.OpenCount(), 0u);
    EXPECT_EQ(second.Handle(), INVALID_HANDLE_VALUE);
    first.Close();
    // A failed Open leaves the port closed and can be retried.
    EXPECT_TRUE(second.Open());
    second.Close();
}

TEST_F(SerialPortTest, SecondOpenOnlyCountsAndTheLastCloseReleasesThePort) {
    CSerial port(u"COM3", u"57600", u"8", u"None", u"1");
    ASSERT_TRUE(port.Open());
    const HANDLE handle = port.Handle();
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.OpenCount(), 2u);
    // The same handle shows that the second Open did not open the device again.
    EXPECT_EQ(port.Handle(), handle);
    port.Close();
    EXPECT_EQ(port.OpenCount(), 1u);
    const BYTE b = 0x10;
    // One of the two opens is still outstanding, so the line must still carry data after the first
    // Close.
    EXPECT_EQ(port.Write(&b, 1), 1u);
    EXPECT_EQ(peer.Receive(1), Bytes{0x10});

    port.Close();
    EXPECT_EQ(port.OpenCount(), 0u);
    EXPECT_EQ(port.Handle(), INVALID_HANDLE_VALUE);
    // On a closed port both Write and Read report 0 bytes.
    EXPECT_EQ(port.Write(&b, 1), 0u);
    BYTE buffer[4];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    // The device is free again.
    CSerial other(u"COM3", u"57600", u"8", u"None", u"1");
    // The device is held exclusively while open, so another object can open it only if the last
    // Close really released it.
    EXPECT_TRUE(other.Open());
    other.Close();
}

TEST_F(SerialPortTest, ReadWithNothingReceivedReturnsZeroAtOnceAndTakesWhatCame) {
    CSerial port(u"COM3", u"57600", u"8", u"None", u"1");
    ASSERT_TRUE(port.Open());
    BYTE buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    EXPECT_LT(Clock::now() - start, 250ms);  // slack for a loaded machine; it never waits

    ASSERT_TRUE(peer.Send({0x30, 0x02, 0x41}));
    // Read does not wait, so all three bytes have to be queued first; otherwise it could return
    // fewer and fail the counts below.
    ASSERT_TRUE(peer.WaitQueued(3));
    // The first read is limited to 2 bytes and must leave the third in place. The second has room
    // for 14 and returns just the 1 that is left.
    EXPECT_EQ(port.Read(buffer, 2), 2u);
    EXPECT_EQ(port.Read(buffer + 2, sizeof buffer - 2), 1u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x30, 0x02, 0x41}));
    port.Close();
}

TEST_F(SerialPortTest, WriteHeldByXoffReturnsShortWithinFiveHundredMsPlusOnePerByte) {
    CSerial port(u"COM3", u"57600", u"8", u"None", u"1");
    ASSERT_TRUE(port.Open());
    // XOFF and a marker: once the marker is queued, output has stopped.
    ASSERT_TRUE(peer.Send({0x13, 'M'}));
    // Only one byte is waited for although two were sent: the line acts on the XOFF itself and
    // does not queue it, so just the marker arrives.
    ASSERT_TRUE(peer.WaitQueued(1));
    BYTE marker = 0;
    ASSERT_EQ(port.Read(&marker, 1), 1u);

    const Bytes job(100, 0x20);
    const auto start = Clock::now();
    const DWORD sent = port.Write(job.data(), static_cast<DWORD>(job.size()));
    const auto took = Clock::now() - start;
    // The count has to be short because the line is stopped; a full count would claim bytes that
    // were not sent.
    EXPECT_LT(sent, job.size());
    EXPECT_GE(took, 600ms);           // 500 ms + 1 ms for each of the 100 bytes
    EXPECT_LT(took, 600ms + 1500ms);  // slack for a loaded machine

    ASSERT_TRUE(peer.Send({0x11}));  // XON: what the line took flows
    // The number Write returned must agree with what the printer gets once output resumes, so that
    // a caller can tell which part of the job is still to be sent.
    EXPECT_EQ(peer.Receive(sent), Bytes(sent, 0x20));
    port.Close();
}

TEST_F(SerialPortTest, ReaderHandsStatusBytesOverAndCloseStopsItPromptly) {
    qlpos::test::StatusRecorder printer;
    // The order of these three matters: locals are destroyed in reverse, so the port goes first,
    // then the window, and last the recorder the window points to.
    qlpos::test::PrinterWindow window(&printer);
    CSerial port(u"COM3", u"57600", u"8", u"None", u"1");
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    // Attach has opened the port by itself; no separate Open is needed, and one Close is enough to
    // end it.
    EXPECT_EQ(port.OpenCount(), 1u);

    ASSERT_TRUE(peer.Send({0x30}));
    ASSERT_TRUE(printer.WaitForCount(1));
    EXPECT_EQ(printer.Handed(), Bytes{0x30});
    // A byte without the status bits stays in the ring and is not handed over.
    ASSERT_TRUE(peer.Send({0x30, 0x41}));
    ASSERT_TRUE(printer.WaitForCount(2));
    EXPECT_EQ(printer.Handed(), (Bytes{0x30, 0x30}));

    // The reader is asleep in its wait: Close wakes it.
    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_EQ(port.Handle(), INVALID_HANDLE_VALUE);
    // Close also empties the ring, so bytes received on this connection do not turn up after a
    // later Open.
    EXPECT_EQ(port.RingCount(), 0u);
}

TEST_F(SerialPortTest, ReaderOfAHungUpLineWaitsForItInsteadOfSpinning) {
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    qlpos::test::CountingReads<CSerial> port(u"COM3", u"57600", u"8", u"None", u"1");
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(peer.Send({0x30}));
    ASSERT_TRUE(printer.WaitForCount(1));
    const int readsBefore = port.Reads();

    peer.CloseSlave();
    peer.CloseMaster();
    // The reader's wait now fails and the reader waits for the line to come back, trying to
    // open it with growing pauses: a Close right away wakes it, and no read happened in
    // between (a spinning reader would have made thousands).
    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_LE(port.Reads() - readsBefore, 2);
}

// A serial device that goes away and comes back under the same name (a USB-serial adapter
// plugged in again, an rfcomm link made again): the name is a link that the test points at a
// new pseudo-terminal, as udev does. The port opens it again by itself, with the settings the
// first open set (found on the new line), by the reader in the background or (without a
// reader) by the next write; writes while it is away return 0 at once.
struct ReturnCase {
    const char* name;
    bool reader;  // the port was attached (its reader runs), else only opened
};

TEST_F(SerialPortTest, ALineThatComesBackUnderItsNameIsOpenedAgainWithItsSettings) {
    qlpos::test::TempDir dir;
    const std::filesystem::path name = dir.Path() / "ttyUSB0";
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(Utf8ToWide(name.string()).c_str(), u"COM5"), ERROR_SUCCESS);
    const auto pointAt = [&](const PtyPeer& device) {
        std::filesystem::remove(name);
        std::filesystem::create_symlink(device.SlavePath(), name);
    };

    const ReturnCase cases[] = {{"ByTheReader", true}, {"ByTheNextWrite", false}};
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = std::make_unique<PtyPeer>();
        PtyPeer after;
        ASSERT_TRUE(before->Ok() && after.Ok());
        pointAt(*before);
        qlpos::test::StatusRecorder printer;
        qlpos::test::PrinterWindow window(&printer);
        CSerial port(u"COM5", u"115200", u"8", u"None", u"2");
        qlpos::test::LinkRecorder link(port);
        ASSERT_TRUE(c.reader ? port.Attach(window.Get(), PORT_CLIENT_PRINTER) : port.Open());
        EXPECT_TRUE(port.LinkUp());

        std::filesystem::remove(name);
        before.reset();  // both ends closed: the port's end hangs up
        const BYTE job[] = {0x1B, 0x40, 0x41};
        if (c.reader) {
            EXPECT_EQ(link.WaitForChanges(1), std::vector<bool>{false});
        } else {
            EXPECT_EQ(port.Write(job, 3), 0u);  // finds the line gone
            EXPECT_EQ(link.Changes(), std::vector<bool>{false});
        }
        const auto start = Clock::now();
        EXPECT_EQ(port.Write(job, 3), 0u);
        EXPECT_LT(Clock::now() - start, 500ms) << "a write while the line is away is prompt";
        EXPECT_EQ(port.Handle(), INVALID_HANDLE_VALUE);

        pointAt(after);
        const auto back = Clock::now();
        if (c.reader) {
            EXPECT_EQ(link.WaitForChanges(2), (std::vector<bool>{false, true}));
            RecordProperty("SerialFoundByReaderMs",
                           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                Clock::now() - back)
                                                .count()));
        }
        ASSERT_EQ(port.Write(job, 3), 3u);
        EXPECT_EQ(after.Receive(3), (Bytes{0x1B, 0x40, 0x41}));
        EXPECT_EQ(link.Changes(), (std::vector<bool>{false, true}));
        termios t{};
        ASSERT_EQ(tcgetattr(after.Slave(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
        EXPECT_NE(t.c_cflag & CSTOPB, 0u);
        EXPECT_NE(t.c_iflag & IXON, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        if (c.reader) {
            ASSERT_TRUE(after.Send({0x31}));
            ASSERT_TRUE(printer.WaitForCount(1)) << "the reader does not wait on the new line";
            EXPECT_EQ(printer.Handed(), Bytes{0x31});
        }
        port.DetachPrinter();
        port.Close();
        EXPECT_FALSE(port.LinkUp());
        EXPECT_EQ(port.Handle(), INVALID_HANDLE_VALUE);
    }
}

}  // namespace
