// Attach and the counted opens of CPort: which clients it takes, what it records, when the
// reader starts and stops.
#include "tests/service/ports/scripted_port.h"

namespace qlpos::test {
namespace {

class Attach : public ::testing::Test {
  protected:
    RecordingPrinter m_printer;
    ClientWindows m_windows{&m_printer};
};

TEST_F(Attach, AnotherClientIsRefusedAndChangesNothing) {
    ScriptedPort port(ScriptedPort::Kind::Stream);
    for (DWORD client : {0u, 3u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(port.Attach(m_windows.Printer(), client)) << client;
    }
    EXPECT_EQ(port.OpenCount(), 0u);
    EXPECT_EQ(port.OpenAttempts(), 0);
    EXPECT_EQ(port.PrinterWindow(), nullptr);
    EXPECT_EQ(port.MsrWindow(), nullptr);
    EXPECT_EQ(port.ReaderStarts(), 0);
}

TEST_F(Attach, PrinterClientTakesThePrinterFromTheWindowsUserData) {
    ScriptedPort port(ScriptedPort::Kind::Stream);
    ASSERT_TRUE(port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
    EXPECT_EQ(port.PrinterWindow(), m_windows.Printer());
    EXPECT_EQ(port.MsrWindow(), nullptr);
    // The reader hands the first byte of a chunk to exactly that object.
    ASSERT_TRUE(port.Feed({0x30}));
    EXPECT_EQ(m_printer.Handed(), Bytes{0x30});
}

TEST_F(Attach, AFailedOpenKeepsTheWindowButStartsNoReader) {
    ScriptedPort port(ScriptedPort::Kind::Stream, /*opens=*/false);
    EXPECT_FALSE(port.Attach(m_windows.Msr(), PORT_CLIENT_MSR));
    EXPECT_EQ(port.MsrWindow(), m_windows.Msr());
    EXPECT_EQ(port.OpenCount(), 0u);
    EXPECT_EQ(port.ReaderStarts(), 0);
}

TEST_F(Attach, SecondOpenOnlyCountsAndItsCloseKeepsTheConnection) {
    ScriptedPort port(ScriptedPort::Kind::Serial);
    ASSERT_TRUE(port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(port.OpenCount(), 2u);
    port.Close();
    EXPECT_EQ(port.OpenCount(), 1u);
    EXPECT_EQ(port.ReaderEnds(), 0) << "the reader runs while an open is left";
    EXPECT_TRUE(port.Feed({0x02}));
}

TEST_F(Attach, OpenAloneStartsNoReaderALaterAttachStartsOne) {
    ScriptedPort port(ScriptedPort::Kind::Stream);
    ASSERT_TRUE(port.Open());  // the drawer's claim
    EXPECT_EQ(port.ReaderStarts(), 0);
    ASSERT_TRUE(port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(port.Attach(m_windows.Msr(), PORT_CLIENT_MSR));
    EXPECT_EQ(port.ReaderStarts(1), 1) << "one reader for all clients";
    EXPECT_EQ(port.OpenCount(), 3u);
}

TEST_F(Attach, LastCloseStopsTheReaderAndClearsTheRing) {
    for (auto kind : {ScriptedPort::Kind::Serial, ScriptedPort::Kind::Stream}) {
        ScriptedPort port(kind);
        ASSERT_TRUE(port.Attach(m_windows.Msr(), PORT_CLIENT_MSR));
        ASSERT_TRUE(port.Feed({0x02, 'x', 'y'}));
        EXPECT_EQ(port.RingCount(), 3u);
        port.Close();
        EXPECT_EQ(port.ReaderEnds(), 1);
        EXPECT_EQ(port.RingCount(), 0u);
        EXPECT_TRUE(port.OutsideHeldIsZero());
        // The windows stay recorded: the clients forget them before they close.
        EXPECT_EQ(port.MsrWindow(), m_windows.Msr());

        // A new claim opens again and gets a new reader.
        ASSERT_TRUE(port.Attach(m_windows.Msr(), PORT_CLIENT_MSR));
        EXPECT_EQ(port.ReaderStarts(2), 2);
        EXPECT_TRUE(port.Feed({0x02}));
    }
}

TEST_F(Attach, DetachingAnotherWindowLeavesTheRegistrationAlone) {
    ScriptedPort port(ScriptedPort::Kind::Stream);
    ASSERT_TRUE(port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
    ASSERT_TRUE(port.Attach(m_windows.Msr(), PORT_CLIENT_MSR));
    port.DetachPrinterWindow(m_windows.Msr());
    port.DetachMsrWindow(m_windows.Printer());
    EXPECT_EQ(port.PrinterWindow(), m_windows.Printer());
    EXPECT_EQ(port.MsrWindow(), m_windows.Msr());

    port.DetachPrinterWindow(m_windows.Printer());
    port.DetachMsrWindow(m_windows.Msr());
    EXPECT_EQ(port.PrinterWindow(), nullptr);
    EXPECT_EQ(port.MsrWindow(), nullptr);
    // A detached printer is not called any more.
    ASSERT_TRUE(port.Feed({0x30}));
    EXPECT_TRUE(m_printer.Handed().empty());
}

// Two printer objects (or two card readers) of one process on the one port: while the first
// holds its attach, the second's is refused and changes nothing, so the first keeps its status
// replies; once the first has detached, the second attaches.
TEST_F(Attach, AClientKindHoldsOneWindowUntilItDetaches) {
    RecordingPrinter second;
    ClientWindows others{&second};
    for (DWORD client : {PORT_CLIENT_PRINTER, PORT_CLIENT_MSR}) {
        const bool printer = client == PORT_CLIENT_PRINTER;
        const HWND first = printer ? m_windows.Printer() : m_windows.Msr();
        const HWND other = printer ? others.Printer() : others.Msr();
        const auto recorded = [&](const ScriptedPort& port) {
            return printer ? port.PrinterWindow() : port.MsrWindow();
        };
        ScriptedPort port(ScriptedPort::Kind::Stream);
        ASSERT_TRUE(port.Attach(first, client)) << client;
        EXPECT_FALSE(port.Attach(other, client)) << client;
        EXPECT_EQ(port.OpenCount(), 1u) << client;
        EXPECT_EQ(recorded(port), first) << client;
        EXPECT_TRUE(port.Attach(first, client)) << client << ": the holder may attach again";
        if (printer) {
            ASSERT_TRUE(port.Feed({0x30}));
            EXPECT_EQ(m_printer.Handed(), Bytes{0x30});
            EXPECT_TRUE(second.Handed().empty());
            port.DetachPrinterWindow(other);  // the refused one gives up: no effect
            EXPECT_FALSE(port.Attach(other, client));
            port.DetachPrinterWindow(first);
        } else {
            port.DetachMsrWindow(other);
            EXPECT_FALSE(port.Attach(other, client));
            port.DetachMsrWindow(first);
        }
        port.Close();
        port.Close();
        EXPECT_TRUE(port.Attach(other, client)) << client;
        EXPECT_EQ(recorded(port), other) << client;
        port.Close();
        m_printer.Forget();
    }
}

// A failed open lets the window go again: a claim that timed out holds nothing.
TEST_F(Attach, AFailedOpenHoldsNothing) {
    RecordingPrinter second;
    ClientWindows others{&second};
    ScriptedPort port(ScriptedPort::Kind::Stream, /*opens=*/false);
    EXPECT_FALSE(port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
    port.SetOpens(true);
    EXPECT_TRUE(port.Attach(others.Printer(), PORT_CLIENT_PRINTER));
    EXPECT_EQ(port.PrinterWindow(), others.Printer());
    port.Close();
}

TEST_F(Attach, DetachWhileTheReaderHandsOverStatusNeverLosesACallHalfWay) {
    // Both orders of the race: the detach comes before, during or after the hand-over; the
    // client is either called in full or not at all, and never after DetachPrinter returned.
    ScriptedPort port(ScriptedPort::Kind::Stream);
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(port.Attach(m_windows.Printer(), PORT_CLIENT_PRINTER));
        std::thread feeder([&] { port.Feed({0x30}); });
        port.DetachPrinter();
        const size_t handed = m_printer.Handed().size();
        feeder.join();
        EXPECT_EQ(m_printer.Handed().size(), handed) << "called after DetachPrinter returned";
        m_printer.Forget();
        port.Close();
    }
}

}  // namespace
}  // namespace qlpos::test
