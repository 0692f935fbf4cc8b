// CUsb against a fake sysfs tree whose printer nodes are pseudo-terminals: which printer Open
// picks, what happens with none, the stream reader, Close waking a blocked read, an unplugged
// printer that the reader looks for with growing pauses instead of spinning, a replugged one
// found again without a reopen, and a stalled printer that holds a write no longer than the
// write limit.
#include <gtest/gtest.h>

#include <errno.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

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

// An unplugged printer that comes back on a node that cannot be opened yet (udev has not given
// it its permissions): the reader looks for it at once and then after pauses of 100, 200 and
// 400 ms, so the fourth look cannot come before 700 ms, and reads nothing meanwhile; a reader
// that spun would look thousands of times. The pauses are lower bounds, so this holds with no
// slack. Close wakes the reader in its pause.
TEST_F(UsbPortTest, UnpluggedPrinterIsLookedForWithGrowingPausesUntilClose) {
    PtyPeer before, after;
    ASSERT_NO_FATAL_FAILURE(PlugPrinter(before));
    ASSERT_TRUE(after.Ok());
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    qlpos::test::CountingReads<CUsb> port(u"0202", u"S1");
    qlpos::test::LinkRecorder link(port);
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(before.Send({0x30}));
    ASSERT_TRUE(printer.WaitForCount(1));

    qlpos::test::CCommFaults faults;
    faults.Fail("open", EACCES);
    tree.RemovePrinter(0);
    tree.AddPrinter(0, "3e8b", "0202", "S1", after.SlavePath());
    const int readsBefore = port.Reads();
    const auto unplugged = Clock::now();
    before.CloseSlave();
    before.CloseMaster();
    EXPECT_EQ(link.WaitForChanges(1), std::vector<bool>{false});
    const auto looked = [&] { return faults.Calls("open"); };
    for (const auto deadline = Clock::now() + qlpos::test::kPortPatience;
         looked() < 4 && Clock::now() < deadline;)
        std::this_thread::yield();
    ASSERT_GE(looked(), 4u) << "the reader does not look for the printer";
    EXPECT_GE(Clock::now() - unplugged, 700ms);
    EXPECT_LE(port.Reads() - readsBefore, 2) << "no reads while the printer is away";
    EXPECT_FALSE(port.LinkUp());

    // The reader may be in a pause of up to 5 s: Close wakes it.
    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_EQ(port.Write(reinterpret_cast<const BYTE*>("x"), 1), 0u);
    EXPECT_EQ(link.Changes(), std::vector<bool>{false});
}

// A printer unplugged and plugged in again while the port stays open: a new node, here under
// another lpN. It is found again by the reader in the background, or (without a reader) by the
// next write; writes while it is away return 0 at once. The new node is read and written.
struct ReplugCase {
    const char* name;
    bool reader;  // the port was attached (its reader runs), else only opened
};

TEST_F(UsbPortTest, AReplugIsFoundByTheReaderOrTheNextWriteWithoutAReopen) {
    const ReplugCase cases[] = {{"ByTheReader", true}, {"ByTheNextWrite", false}};
    for (const ReplugCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPeer before, after;
        ASSERT_NO_FATAL_FAILURE(PlugPrinter(before));
        ASSERT_TRUE(after.Ok());
        qlpos::test::StatusRecorder printer;
        qlpos::test::PrinterWindow window(&printer);
        CUsb port(u"0202", u"S1");
        qlpos::test::LinkRecorder link(port);
        ASSERT_TRUE(c.reader ? port.Attach(window.Get(), PORT_CLIENT_PRINTER) : port.Open());
        const HANDLE old = port.Handle();

        tree.RemovePrinter(0);
        before.CloseSlave();
        before.CloseMaster();
        const BYTE job[] = {0x1B, 0x40, 0x41};
        if (c.reader) {
            EXPECT_EQ(link.WaitForChanges(1), std::vector<bool>{false});
        } else {
            EXPECT_EQ(port.Write(job, 3), 0u);  // finds the node gone
            EXPECT_EQ(link.Changes(), std::vector<bool>{false});
        }
        const auto start = Clock::now();
        EXPECT_EQ(port.Write(job, 3), 0u);
        EXPECT_LT(Clock::now() - start, 500ms) << "a write while the printer is away is prompt";

        tree.AddPrinter(3, "3e8b", "0202", "S1", after.SlavePath());
        const auto plugged = Clock::now();
        if (c.reader) {
            EXPECT_EQ(link.WaitForChanges(2), (std::vector<bool>{false, true}));
            RecordProperty("UsbFoundByReaderMs",
                           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                Clock::now() - plugged)
                                                .count()));
        }
        ASSERT_EQ(port.Write(job, 3), 3u);
        EXPECT_EQ(after.Receive(3), (Bytes{0x1B, 0x40, 0x41}));
        EXPECT_EQ(link.Changes(), (std::vector<bool>{false, true}));
        EXPECT_TRUE(port.LinkUp());
        EXPECT_NE(port.Handle(), old);
        EXPECT_EQ(port.OpenCount(), 1u);
        if (c.reader) {
            ASSERT_TRUE(after.Send({0x31}));
            ASSERT_TRUE(printer.WaitForCount(1)) << "the reader does not read the new node";
            EXPECT_EQ(printer.Handed(), Bytes{0x31});
        }
        port.DetachPrinter();
        port.Close();
        EXPECT_FALSE(port.LinkUp());
        tree.RemovePrinter(3);
    }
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
