// CUsb against a fake sysfs tree whose printer nodes are pseudo-terminals: which printer Open
// picks, what happens with none, the stream reader, Close waking a blocked read, an unplugged
// printer that makes the reader pause instead of spin, and a stalled printer that holds a write
// no longer than the write limit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/comm/comm.h"
#include "service/ports/usb.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/service/ports/serial_usb_lan_support.h"
#include "tests/support/comm_faults.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::Bytes;
using qlpos::test::FakeUsbTree;
using qlpos::test::PtyPeer;
using Clock = std::chrono::steady_clock;

class UsbPortTest : public ::testing::Test {
  protected:
    UsbPortTest() : tree(dir.Path()) { SetDeviceRoot(dir.Path()); }
    ~UsbPortTest() override { SetDeviceRoot({}); }

    // The printer 0202 / S1 on the peer's pseudo-terminal.
    void PlugPrinter(const PtyPeer& peer) {
        ASSERT_TRUE(peer.Ok());
        tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
    }

    qlpos::test::TempDir dir;
    FakeUsbTree tree;
};

struct MatchCase {
    const char* name;
    std::u16string productId;
    std::u16string serialNumber;
    int printer;  // index of the pseudo-terminal Open must reach; -1: Open fails
};

TEST_F(UsbPortTest, OpenPicksTheFirstPrinterMatchingVendorProductAndSerialInAnyCase) {
    PtyPeer peers[5];
    for (const PtyPeer& p : peers)
        ASSERT_TRUE(p.Ok());
    // Listed in this order; lp0 has the right ids but another serial number, so a match on lp1
    // shows that the search goes on past it.
    tree.AddPrinter(0, "3e8b", "0202", "OTHER", peers[0].SlavePath());
    tree.AddPrinter(1, "3e8b", "0202", "Ab12", peers[1].SlavePath());
    tree.AddPrinter(2, "04b8", "0202", "FOREIGN", peers[2].SlavePath());
    tree.AddPrinter(3, "3E8B", "0A0F", "UPPER", peers[3].SlavePath());
    tree.AddPrinter(4, "3e8b", "0a0f", std::nullopt, peers[4].SlavePath());
    const MatchCase cases[] = {
        {"SerialInOtherCase", u"0202", u"aB12", 1},
        {"FirstPrinter", u"0202", u"OTHER", 0},
        {"ProductInOtherCase", u"0a0f", u"upper", 3},
        {"AnotherVendor", u"0202", u"FOREIGN", -1},
        {"WrongProduct", u"0203", u"Ab12", -1},
        {"UnknownSerial", u"0202", u"NOPE", -1},
        // A printer without serial number has a made-up id: an empty UsbSN never matches it.
        {"EmptySerial", u"0a0f", u"", -1},
        {"SerialPrefix", u"0202", u"Ab1", -1},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CUsb port(c.productId, c.serialNumber);
        if (c.printer < 0) {
            EXPECT_FALSE(port.Open());
            EXPECT_EQ(port.OpenCount(), 0u);
            continue;
        }
        ASSERT_TRUE(port.Open());
        const BYTE request[] = {0x1B, 0x76};
        EXPECT_EQ(port.Write(request, 2), 2u);
        EXPECT_EQ(peers[c.printer].Receive(2), (Bytes{0x1B, 0x76}));
        port.Close();
    }
}

TEST_F(UsbPortTest, WithNoPrinterPresentOpenFailsAndWriteReturnsZero) {
    CUsb port(u"0202", u"S1");
    EXPECT_FALSE(port.Open());
    const BYTE request[] = {0x1B, 0x76};
    EXPECT_EQ(port.Write(request, 2), 0u);
    // A printer plugged in afterwards is found by the next Open.
    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(peer));
    EXPECT_TRUE(port.Open());
    port.Close();
}

TEST_F(UsbPortTest, TheDeviceIsSharedSoASecondPortOpensItToo) {
    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(peer));
    CUsb first(u"0202", u"S1");
    CUsb second(u"0202", u"S1");
    ASSERT_TRUE(first.Open());
    EXPECT_TRUE(second.Open());
    second.Close();
    first.Close();
}

TEST_F(UsbPortTest, ReaderHandsTheFirstByteOfEachChunkOverAndCloseWakesItsBlockedRead) {
    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(peer));
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    CUsb port(u"0202", u"S1");
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));

    ASSERT_TRUE(peer.Send({0x38}));
    ASSERT_TRUE(printer.WaitForCount(1));
    EXPECT_EQ(printer.Handed(), Bytes{0x38});
    EXPECT_EQ(port.RingCount(), 0u);  // the recorder took its status byte

    // The reader now waits in a read that only the printer or Close can end.
    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_EQ(port.Handle(), INVALID_HANDLE_VALUE);
    const BYTE b = 0;
    EXPECT_EQ(port.Write(&b, 1), 0u);
}

TEST_F(UsbPortTest, UnpluggedPrinterMakesTheReaderPauseWithGrowingWaitsUntilClose) {
    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(peer));
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    qlpos::test::CountingReads<CUsb> port(u"0202", u"S1");
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(peer.Send({0x30}));
    ASSERT_TRUE(printer.WaitForCount(1));
    const int readsBefore = port.Reads();

    tree.RemovePrinter(0);
    peer.CloseSlave();
    peer.CloseMaster();
    const auto unplugged = Clock::now();
    // Every read now fails at once. Between failed reads the reader waits 10, 20, 40, 80 and
    // 160 ms, so the sixth failed read cannot come before 310 ms; a spinning reader would make
    // it within microseconds. The waits are lower bounds, so this holds with no slack.
    ASSERT_TRUE(port.WaitForReads(readsBefore + 6));
    EXPECT_GE(Clock::now() - unplugged, 310ms);

    // The reader may be in a pause of up to 1 s: Close wakes it.
    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_EQ(port.Write(reinterpret_cast<const BYTE*>("x"), 1), 0u);
}

TEST_F(UsbPortTest, ReplugThenReopenFindsThePrinterAgain) {
    PtyPeer before, after;
    ASSERT_TRUE(before.Ok() && after.Ok());
    tree.AddPrinter(0, "3e8b", "0202", "S1", before.SlavePath());
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    CUsb port(u"0202", u"S1");
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    tree.RemovePrinter(0);
    before.CloseSlave();
    before.CloseMaster();
    port.Close();

    tree.AddPrinter(3, "3e8b", "0202", "S1", after.SlavePath());
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(after.Send({0x30}));
    ASSERT_TRUE(printer.WaitForCount(1));
    port.DetachPrinter();
    port.Close();
}

// A printer that stops taking data holds each write, and with it the write lock, no longer than
// the write limit: a second writer waiting for the lock gets its turn, and both return the count
// the printer took. Once the printer takes data again, writes go through.
TEST_F(UsbPortTest, WriteToAStalledPrinterEndsWithinTheWriteLimit) {
    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(peer));
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    CUsb port(u"0202", u"S1");
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    constexpr DWORD kLimitMs = 100;
    port.SetWriteLimit(kLimitMs);

    qlpos::test::CCommFaults faults;
    faults.Short("write", 2, 1, 1);
    faults.StallWrites();
    const BYTE job[] = {'a', 'b', 'c', 'd'};
    const auto start = Clock::now();
    auto first = std::async(std::launch::async, [&] { return port.Write(job, sizeof job); });
    auto second = std::async(std::launch::async, [&] { return port.Write(job, sizeof job); });
    EXPECT_EQ(first.get() + second.get(), 2u) << "the two bytes taken before the stall";
    EXPECT_LT(Clock::now() - start, 2 * std::chrono::milliseconds(kLimitMs) + 500ms);

    faults.Clear();
    EXPECT_EQ(port.Write(job, sizeof job), 4u);
    EXPECT_EQ(peer.Receive(6, 1s), (Bytes{'a', 'b', 'a', 'b', 'c', 'd'}));
    port.DetachPrinter();
    port.Close();
}

// The limit is for a printer that takes nothing: one that takes a large job slowly, for far
// longer than the limit in all, gets the whole job in one Write.
TEST_F(UsbPortTest, ASlowPrinterThatKeepsTakingDataGetsTheWholeJob) {
    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(peer));
    CUsb port(u"0202", u"S1");
    ASSERT_TRUE(port.Open());
    constexpr DWORD kLimitMs = 50;
    port.SetWriteLimit(kLimitMs);

    const std::vector<BYTE> job(256 << 10, 'x');  // several times what the terminal buffers
    const auto length = static_cast<DWORD>(job.size());
    const auto start = Clock::now();
    auto written = std::async(std::launch::async, [&] { return port.Write(job.data(), length); });
    EXPECT_EQ(qlpos::test::ReadSlowly(peer.Master(), job.size(), 4096, 5ms), job.size());
    EXPECT_EQ(written.get(), length);
    EXPECT_GT(Clock::now() - start, 2 * std::chrono::milliseconds(kLimitMs))
        << "the printer was not slow enough to test anything";
    port.Close();
}

}  // namespace
