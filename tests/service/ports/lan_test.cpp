// CLan against a loopback listener: the port cut to 16 bits, failed opens that leave no socket
// start behind, counted opens on one connection, the balance of starts across reconnects, the
// stream reader, Close waking a blocked receive, and a printer that closes the connection or
// restarts: the link is made again by the reader and by the next write.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "service/ports/lan.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/service/ports/serial_usb_lan_support.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::Bytes;
using qlpos::test::LoopbackListener;
using Clock = std::chrono::steady_clock;

// A listener on the IPv6 loopback address; port 0 when the machine has none.
class LoopbackListener6 {
  public:
    LoopbackListener6() {
        m_fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin6_port);
    }
    ~LoopbackListener6() {
        if (m_fd >= 0)
            close(m_fd);
    }
    LoopbackListener6(const LoopbackListener6&) = delete;
    LoopbackListener6& operator=(const LoopbackListener6&) = delete;
    std::uint16_t Port() const { return m_port; }
    int Accept() const {
        pollfd ready{m_fd, POLLIN, 0};
        return ::poll(&ready, 1, 5000) == 1 ? ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

  private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A port number no listener has: one that was just free.
std::uint16_t ClosedPort() {
    LoopbackListener gone;
    return gone.Port();
}

TEST(LanSettings, PortIsCutToItsLowSixteenBits) {
    const std::pair<DWORD, WORD> cases[] = {
        {1470, 1470}, {70000, 4464}, {65536, 0}, {65535, 65535}, {0x12345678, 0x5678}};
    for (const auto& [entry, port] : cases) {
        SCOPED_TRACE(entry);
        const CLan lan(u"192.168.0.1", entry);
        EXPECT_EQ(lan.Port(), port);
        EXPECT_EQ(lan.Address(), u"192.168.0.1");
        EXPECT_EQ(lan.OpenCount(), 0u);  // construction opens nothing
        EXPECT_EQ(lan.Socket(), INVALID_SOCKET);
    }
}

TEST(LanPort, ConnectsToThePortCutToSixteenBits) {
    LoopbackListener listener;
    CLan port(u"127.0.0.1", 0x10000u + listener.Port());
    ASSERT_TRUE(port.Open());
    const int server = listener.Accept();
    EXPECT_GE(server, 0);
    close(server);
    port.Close();
}

// The printer's address as the entry may give it: a host name (from the hosts file, so no name
// server is asked), IPv6, IPv4.
TEST(LanPort, ConnectsByHostNameAndIpv6AsByIpv4) {
    LoopbackListener v4;
    LoopbackListener6 v6;
    ASSERT_NE(v6.Port(), 0) << "no IPv6 loopback";
    const std::pair<std::u16string, std::uint16_t> cases[] = {
        {u"localhost", v4.Port()},
        {u"127.0.0.1", v4.Port()},
        {u"::1", v6.Port()},
        {u"[::1]", v6.Port()},
    };
    for (const auto& [address, listening] : cases) {
        SCOPED_TRACE(WideToUtf8(address));
        CLan port(address, listening);
        ASSERT_TRUE(port.Open());
        const int server = address.find(u':') != std::u16string::npos ? v6.Accept() : v4.Accept();
        EXPECT_GE(server, 0);
        const BYTE job[] = {0x1B, 0x76};
        EXPECT_EQ(port.Write(job, 2), 2u);
        BYTE got[2] = {};
        EXPECT_EQ(recv(server, got, 2, MSG_WAITALL), 2);
        close(server);
        port.Close();
        EXPECT_EQ(WSAStartCount(), 0);
    }
}

TEST(LanPort, FailedOpensLeaveNoSocketStartBehind) {
    const int before = WSAStartCount();
    const std::u16string addresses[] = {
        u"printer..local", u"127.0.0",  u"",     u"127.0.0.1 ", u"\uFF11\uFF12\uFF17.0.0.1",
        u"999.999.1.1",    u"-printer", u"[::1", u"::1::2"};
    for (const auto& address : addresses) {
        SCOPED_TRACE(WideToUtf8(address));
        CLan port(address, 1470);
        EXPECT_FALSE(port.Open());
        EXPECT_EQ(port.OpenCount(), 0u);
        EXPECT_EQ(WSAStartCount(), before);
    }
    // A refused connection (nobody listens): the connect fails at once.
    CLan refused(u"127.0.0.1", ClosedPort());
    EXPECT_FALSE(refused.Open());
    EXPECT_EQ(WSAStartCount(), before);
    EXPECT_EQ(refused.Socket(), INVALID_SOCKET);
    const BYTE b = 0;
    EXPECT_EQ(refused.Write(&b, 1), 0u);
}

TEST(LanPort, SecondOpenOnlyCountsAndStartsStayBalancedAcrossReconnects) {
    LoopbackListener listener;
    const int before = WSAStartCount();
    CLan port(u"127.0.0.1", listener.Port());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(port.Open());
        EXPECT_EQ(port.OpenCount(), 2u);
        EXPECT_EQ(WSAStartCount(), before + 1);
        const int server = listener.Accept();
        ASSERT_GE(server, 0);
        EXPECT_FALSE(listener.HasPending(50ms));  // one connection only

        port.Close();
        const BYTE job[] = {0x1B, 0x40, 0x41};
        EXPECT_EQ(port.Write(job, 3), 3u);  // the connection is still there
        EXPECT_EQ(qlpos::test::ReadAtLeast(server, 3, 5s), (Bytes{0x1B, 0x40, 0x41}));

        port.Close();
        EXPECT_EQ(WSAStartCount(), before);
        EXPECT_EQ(port.Socket(), INVALID_SOCKET);
        EXPECT_EQ(port.Write(job, 3), 0u);
        // The printer sees the connection end.
        char end = 0;
        EXPECT_TRUE(qlpos::test::WaitReadable(server, 5s));
        EXPECT_EQ(::recv(server, &end, 1, 0), 0);
        close(server);
    }
}

// A printer that stops taking data (its connection open, nothing read) holds a write no longer
// than the write limit, also one set while the port is open: each write returns the part the
// connection took (nothing, once it is full).
TEST(LanPort, WriteToAStalledPrinterEndsWithinTheWriteLimit) {
    LoopbackListener listener;
    CLan port(u"127.0.0.1", listener.Port());
    ASSERT_TRUE(port.Open());
    const int server = listener.Accept();  // accepted, never read
    ASSERT_GE(server, 0);
    constexpr DWORD kLimitMs = 100;
    port.SetWriteLimit(kLimitMs);

    const std::vector<BYTE> job(8 << 20, 'x');  // more than the two sides' buffers hold
    const auto length = static_cast<DWORD>(job.size());
    for (int write = 1; write <= 2; ++write) {
        SCOPED_TRACE(write);
        const auto start = Clock::now();
        EXPECT_LT(port.Write(job.data(), length), length);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLimitMs) + 1500ms);
    }
    close(server);
    port.Close();
}

// The limit is for a printer that takes nothing: one that takes a large job slowly, for far
// longer than the limit in all, gets the whole job in one Write.
TEST(LanPort, ASlowPrinterThatKeepsTakingDataGetsTheWholeJob) {
    LoopbackListener listener;
    CLan port(u"127.0.0.1", listener.Port());
    ASSERT_TRUE(port.Open());
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    constexpr DWORD kLimitMs = 50;
    port.SetWriteLimit(kLimitMs);

    const std::vector<BYTE> job(8 << 20, 'x');  // more than the two sides' buffers hold
    const auto length = static_cast<DWORD>(job.size());
    const auto start = Clock::now();
    auto written = std::async(std::launch::async, [&] { return port.Write(job.data(), length); });
    EXPECT_EQ(qlpos::test::ReadSlowly(server, job.size(), 64 << 10, 2ms), job.size());
    EXPECT_EQ(written.get(), length);
    EXPECT_GT(Clock::now() - start, 2 * std::chrono::milliseconds(kLimitMs))
        << "the printer was not slow enough to test anything";
    close(server);
    port.Close();
}

// A printer that takes no connection (its queue full, as one off or out of reach behind a
// router): Open gives up after the connect limit, however long the system would wait.
TEST(LanPort, OpenToAPrinterThatTakesNoConnectionEndsWithinTheConnectLimit) {
    qlpos::test::FullListener full;
    ASSERT_TRUE(full.Full());
    const int before = WSAStartCount();
    CLan port(u"127.0.0.1", full.Port());
    EXPECT_EQ(port.ConnectLimit(), CPort::kConnectLimitMs);
    port.SetConnectLimit(60000);
    EXPECT_EQ(port.ConnectLimit(), CPort::kConnectLimitMs) << "never longer than a status reply";

    constexpr DWORD kLimitMs = 300;
    port.SetConnectLimit(kLimitMs);
    const auto start = Clock::now();
    EXPECT_FALSE(port.Open());
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kLimitMs - 10)) << "it did wait for the printer";
    EXPECT_LT(waited, std::chrono::milliseconds(kLimitMs) + 1500ms);
    EXPECT_EQ(port.OpenCount(), 0u);
    EXPECT_EQ(port.Socket(), INVALID_SOCKET);
    EXPECT_EQ(WSAStartCount(), before);

    // A printer that does take it is connected as before, and the socket blocks again.
    LoopbackListener listener;
    CLan reachable(u"127.0.0.1", listener.Port());
    reachable.SetConnectLimit(kLimitMs);
    ASSERT_TRUE(reachable.Open());
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    const BYTE job[] = {0x1B, 0x40};
    EXPECT_EQ(reachable.Write(job, 2), 2u);
    EXPECT_EQ(qlpos::test::ReadAtLeast(server, 2, 5s), (Bytes{0x1B, 0x40}));
    BYTE got = 0;
    ASSERT_EQ(::send(server, "\x30", 1, 0), 1);
    EXPECT_EQ(reachable.Read(&got, 1), 1u) << "a blocking receive waits for the reply";
    EXPECT_EQ(got, 0x30);
    close(server);
    reachable.Close();
}

TEST(LanPort, ReaderHandsChunksOverAndCloseWakesItsBlockedReceive) {
    LoopbackListener listener;
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    CLan port(u"127.0.0.1", listener.Port());
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    const int server = listener.Accept();
    ASSERT_GE(server, 0);

    const BYTE request[] = {0x1B, 0x76};
    ASSERT_EQ(port.Write(request, 2), 2u);
    ASSERT_EQ(qlpos::test::ReadAtLeast(server, 2, 5s), (Bytes{0x1B, 0x76}));
    const char reply = 0x31;
    ASSERT_EQ(::send(server, &reply, 1, 0), 1);
    ASSERT_TRUE(printer.WaitForCount(1));
    EXPECT_EQ(printer.Handed(), Bytes{0x31});

    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    close(server);
}

// A listener on a given loopback port (0: one the system picks), as a printer that comes back
// after a restart listens on its port again. Its connections may still be closing when the next
// one binds the port, as the virtual printer's may.
class ListenerOn {
  public:
    explicit ListenerOn(std::uint16_t port = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_listening = m_fd >= 0 &&
                      ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 8) == 0;
        socklen_t size = sizeof address;
        if (m_listening && getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ListenerOn() { Close(); }
    ListenerOn(const ListenerOn&) = delete;
    ListenerOn& operator=(const ListenerOn&) = delete;

    bool Listening() const { return m_listening; }
    std::uint16_t Port() const { return m_port; }
    int Accept(std::chrono::milliseconds timeout = 10s) const {
        if (!qlpos::test::WaitReadable(m_fd, timeout))
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    void Close() {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
    bool m_listening = false;
    std::uint16_t m_port = 0;
};

// A printer that closes every connection it takes: the reader makes the link again, at once and
// then after pauses that grow (0, 100, 200, 400 ms), so the fifth connection cannot come before
// 700 ms; a reader that spun would make hundreds. Close ends it at once.
TEST(LanPort, PeerCloseMakesTheReaderReconnectWithGrowingPausesUntilClose) {
    LoopbackListener listener;
    const int before = WSAStartCount();
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    qlpos::test::CountingReads<CLan> port(u"127.0.0.1", listener.Port());
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    const int first = listener.Accept();
    ASSERT_GE(first, 0);

    close(first);
    const auto closed = Clock::now();
    for (int reconnect = 1; reconnect <= 4; ++reconnect) {
        SCOPED_TRACE(reconnect);
        const int server = listener.Accept(qlpos::test::kPortPatience);
        ASSERT_GE(server, 0) << "the reader made no new connection";
        close(server);
    }
    EXPECT_GE(Clock::now() - closed, 700ms);
    EXPECT_LE(port.Reads(), 10) << "one read per connection, not a spinning reader";
    const BYTE b = 0x10;
    EXPECT_LE(port.Write(&b, 1), 1u);  // no signal, whatever the system says

    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_EQ(WSAStartCount(), before);
}

// A printer that restarts: its listener and connection close, and a new listener comes on the
// same port. The reader connects to it by itself and reads the new link (a status reply is
// handed over), and writes go out on it; the socket library is started once for all of it. The
// port's observers hear of the loss and of the return, and LinkUp follows.
TEST(LanPort, ReaderReconnectsToAPrinterThatListensAgain) {
    auto listener = std::make_unique<ListenerOn>();
    ASSERT_TRUE(listener->Listening());
    const std::uint16_t number = listener->Port();
    const int before = WSAStartCount();
    qlpos::test::StatusRecorder printer;
    qlpos::test::PrinterWindow window(&printer);
    CLan port(u"127.0.0.1", number);
    qlpos::test::LinkRecorder link(port);
    EXPECT_FALSE(port.LinkUp());
    ASSERT_TRUE(port.Attach(window.Get(), PORT_CLIENT_PRINTER));
    EXPECT_TRUE(port.LinkUp());
    const int old = listener->Accept();
    ASSERT_GE(old, 0);
    const SOCKET oldSocket = port.Socket();

    listener.reset();  // the printer goes off
    close(old);
    EXPECT_EQ(link.WaitForChanges(1), std::vector<bool>{false}) << "the loss is told";
    ListenerOn again(number);
    ASSERT_TRUE(again.Listening());
    const auto listening = Clock::now();
    const int server = again.Accept();
    ASSERT_GE(server, 0) << "the port did not reconnect";
    const auto took = Clock::now() - listening;
    EXPECT_LT(took, 3s);
    RecordProperty(
        "ReconnectMs",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_NE(port.Socket(), oldSocket);
    EXPECT_EQ(port.OpenCount(), 1u);
    EXPECT_EQ(WSAStartCount(), before + 1);
    EXPECT_EQ(link.WaitForChanges(2), (std::vector<bool>{false, true}));
    EXPECT_TRUE(port.LinkUp());

    const BYTE request[] = {0x1B, 0x76};
    ASSERT_EQ(port.Write(request, 2), 2u);
    EXPECT_EQ(qlpos::test::ReadAtLeast(server, 2, 5s), (Bytes{0x1B, 0x76}));
    const char reply = 0x30;
    ASSERT_EQ(::send(server, &reply, 1, 0), 1);
    ASSERT_TRUE(printer.WaitForCount(1)) << "the reader does not read the new connection";
    EXPECT_EQ(printer.Handed(), Bytes{0x30});

    port.DetachPrinter();
    const auto start = Clock::now();
    port.Close();
    EXPECT_LT(Clock::now() - start, qlpos::test::kCloseLimit);
    EXPECT_EQ(WSAStartCount(), before);
    EXPECT_EQ(port.Socket(), INVALID_SOCKET);
    EXPECT_FALSE(port.LinkUp());
    EXPECT_EQ(link.Changes(), (std::vector<bool>{false, true})) << "Close itself is not told";
    close(server);
}

// Without a reader (the link is found gone by a write): writes while the printer is away
// return 0 at once, and the first write once it listens again makes the link and goes out.
TEST(LanPort, WriteMakesTheLinkAgainOnceThePrinterListens) {
    auto listener = std::make_unique<ListenerOn>();
    ASSERT_TRUE(listener->Listening());
    const std::uint16_t number = listener->Port();
    CLan port(u"127.0.0.1", number);
    ASSERT_TRUE(port.Open());
    const int old = listener->Accept();
    ASSERT_GE(old, 0);
    listener.reset();
    close(old);

    // The first send may still be taken by the system before the printer's reset comes back.
    const BYTE job[] = {0x1B, 0x40, 0x41};
    int zeros = 0;
    for (int write = 0; write < 20 && zeros < 3; ++write) {
        const auto start = Clock::now();
        zeros += port.Write(job, 3) == 0;
        EXPECT_LT(Clock::now() - start, 1500ms) << "a write to a printer that is away is prompt";
    }
    EXPECT_EQ(zeros, 3);
    EXPECT_EQ(port.Socket(), INVALID_SOCKET);

    ListenerOn again(number);
    ASSERT_TRUE(again.Listening());
    EXPECT_EQ(port.Write(job, 3), 3u);
    const int server = again.Accept(5s);
    ASSERT_GE(server, 0);
    EXPECT_EQ(qlpos::test::ReadAtLeast(server, 3, 5s), (Bytes{0x1B, 0x40, 0x41}));
    port.Close();
    close(server);
}

}  // namespace
