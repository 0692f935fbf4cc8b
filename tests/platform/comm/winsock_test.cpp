// Winsock on loopback: the start count, connecting, sending and receiving, a peer that closes,
// and closesocket from another thread ending a blocked receive.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/comm/winsock.h"
#include "tests/platform/comm/comm_peers.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::LoopbackListener;
using Clock = std::chrono::steady_clock;

using qlpos::test::kPromptly;

// The tests drive the Winsock calls over real TCP connections on the loopback address, while the
// accepted side is a plain descriptor handled with the system's own calls. The fixture wraps its
// tests in one WSAStartup and WSACleanup; the WinsockStart tests do their own, since the count is
// what they examine. Sockets are made and connected by small helpers that pass results through, so
// a test reads WSAGetLastError right after a failure. Calls that block run on a second thread: the
// test first sees them waiting, then ends them from outside.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    return address;
}

// Returns what connect returned and leaves its error code in place, as callers look for success, a
// refusal or WSAEWOULDBLOCK.
int Connect(SOCKET s, std::uint16_t port) {
    const sockaddr_in address = Loopback(port);
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// The caller owns the socket and must close it or hand it to a CSocketHandle. Without a start the
// result is INVALID_SOCKET.
SOCKET NewTcpSocket() {
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
}

// One WSAStartup for the test's lifetime, and the check that every test leaves the count as it
// found it.
class WinsockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Taken before the start, so that the comparison after the cleanup covers both.
        m_before = WSAStartCount();
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        // The test body's local handles are destroyed before this runs, so their sockets are
        // closed while Winsock is still started.
        EXPECT_EQ(WSACleanup(), 0);
        EXPECT_EQ(WSAStartCount(), m_before);
    }

  private:
    int m_before = 0;
};

// The granted version is compared only when the result is 0; refused cases carry 0 there as a
// filler.
struct VersionCase {
    WORD requested;
    int result;
    WORD granted;
};

TEST(WinsockStart, VersionsAreGrantedUpTo22AndEveryStartIsCounted) {
    const int before = WSAStartCount();
    // A request above 2.2 is lowered to it, as 3.0 shows, while 1.0 and 0.9 lie below the lowest
    // version granted here, 1.1.
    const VersionCase cases[] = {
        {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},     {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
        {MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},     {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
        {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0}, {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
    };
    int started = 0;
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.requested);
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result);
        if (c.result == 0) {
            ++started;
            EXPECT_EQ(data.wVersion, c.granted);
            // The highest version on offer stays 2.2 whatever was granted, even for a request of
            // 1.1.
            EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
        }
        // A refused start must not count: after all six cases the count has risen by 4.
        EXPECT_EQ(WSAStartCount(), before + started);
    }
    // This failed start is not added to the tally, so the final comparison would show it if the
    // platform had counted it.
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    for (; started > 0; --started)
        EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSAStartCount(), before);
}

TEST(WinsockStart, WithoutAStartEveryCallAnswersNotInitialised) {
    // A start left over from elsewhere in the process would be taken back by the cleanup below and
    // spoil the test, so it stops here.
    ASSERT_EQ(WSAStartCount(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(NewTcpSocket(), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    char b = 0;
    // The handle is made up. The missing start has to be noticed before the handle is looked at,
    // or the answer would be WSAENOTSOCK.
    EXPECT_EQ(send(static_cast<SOCKET>(0x100), &b, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockStart, LastCleanupClosesTheSocketsStillOpen) {
    LoopbackListener listener;
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // Kept as a bare handle, since the cleanup is to close it and no wrapper should do so again.
    const SOCKET s = NewTcpSocket();
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(Connect(s, listener.Port()), 0);
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    ASSERT_EQ(WSACleanup(), 0);
    // The peer sees the connection end.
    char b = 0;
    // The bounded wait keeps the receive after it from hanging if the connection was not ended; a
    // result of 0 is an orderly end.
    EXPECT_TRUE(qlpos::test::WaitReadable(server, 5s));
    EXPECT_EQ(::recv(server, &b, 1, 0), 0);
    close(server);
    // Started again so that the receive is judged by its handle: without a start it would answer
    // WSANOTINITIALISED and say nothing about the old socket.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(recv(s, &b, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(WinsockTest, ConnectSendAndReceiveOnLoopback) {
    LoopbackListener listener;
    CSocketHandle s(NewTcpSocket());
    ASSERT_TRUE(s);
    ASSERT_EQ(Connect(s.Get(), listener.Port()), 0);
    const int server = listener.Accept();
    ASSERT_GE(server, 0);

    const char request[] = {0x1B, 0x76};
    EXPECT_EQ(send(s.Get(), request, 2, 0), 2);
    // TCP may deliver the two bytes apart, so the helper reads until it has both or the time is
    // up.
    EXPECT_EQ(qlpos::test::ReadAtLeast(server, 2, 5s), (qlpos::test::Bytes{0x1B, 0x76}));
    const char reply = 0x30;
    ASSERT_EQ(::send(server, &reply, 1, 0), 1);
    char got[8] = {};
    // There is room for 8 bytes, but the receive returns with the one that came.
    EXPECT_EQ(recv(s.Get(), got, sizeof got, 0), 1);
    EXPECT_EQ(got[0], 0x30);

    // The peer closes: a receive reports the end, every time, and sending fails without a
    // signal.
    close(server);
    EXPECT_EQ(recv(s.Get(), got, sizeof got, 0), 0);
    EXPECT_EQ(recv(s.Get(), got, sizeof got, 0), 0);
    int result = 0;
    // The first send after the close may still succeed, because the system takes the bytes before
    // the peer's reset arrives. The loop repeats until the failure shows, at most 100 times.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
        result = send(s.Get(), request, 2, 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    // The code depends on timing: a send may meet the reset itself or find the connection already
    // ended.
    EXPECT_TRUE(WSAGetLastError() == WSAECONNRESET || WSAGetLastError() == WSAESHUTDOWN)
        << WSAGetLastError();
}

TEST_F(WinsockTest, SocketOptionsAreSetAndReadBack) {
    CSocketHandle s(NewTcpSocket());
    ASSERT_TRUE(s);
    const BOOL on = TRUE;
    ASSERT_EQ(setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                         sizeof on),
              0);
    BOOL value = FALSE;
    // The length goes in as the room available and comes back as the size written.
    int length = sizeof value;
    ASSERT_EQ(
        getsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_NE(value, FALSE);
    EXPECT_EQ(length, static_cast<int>(sizeof value));

    EXPECT_EQ(setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, nullptr, sizeof on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    // Detaching takes the socket from its wrapper, so it is closed once, here, and the stale value
    // can be tried afterwards.
    const SOCKET closed = s.Detach();
    ASSERT_EQ(closesocket(closed), 0);
    EXPECT_EQ(
        setsockopt(closed, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// The send time-out is a DWORD of milliseconds, as in Winsock; a send to a peer that stops
// reading ends within it: with the count the system took, or, once nothing more fits, with
// WSAETIMEDOUT.
TEST_F(WinsockTest, SendTimeOutIsMillisecondsAndEndsASendThePeerDoesNotTake) {
    LoopbackListener listener;
    CSocketHandle s(NewTcpSocket());
    ASSERT_TRUE(s);
    const DWORD limitMs = 200;  // whole ticks of the system clock, so it reads back as set
    ASSERT_EQ(setsockopt(s.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limitMs),
                         sizeof limitMs),
              0);
    DWORD read = 0;
    int length = sizeof read;
    ASSERT_EQ(getsockopt(s.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&read), &length),
              0);
    EXPECT_EQ(read, limitMs);
    EXPECT_EQ(length, static_cast<int>(sizeof read));
    const char shortValue = 1;
    // One byte cannot hold a DWORD. The refusal must also leave the 200 ms in force, which the
    // sends below depend on.
    EXPECT_EQ(setsockopt(s.Get(), SOL_SOCKET, SO_SNDTIMEO, &shortValue, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    ASSERT_EQ(Connect(s.Get(), listener.Port()), 0);
    const int server = listener.Accept();  // accepted, never read
    ASSERT_GE(server, 0);
    const std::vector<char> job(8 << 20, 'x');  // more than the two sides' buffers hold
    int result = 0;
    int sends = 0;
    // The first sends may return part of the 8388608 bytes, as the buffers take some. Once these
    // are full a send takes nothing and fails, which ends the loop; 20 rounds are the bound.
    for (; sends < 20 && result != SOCKET_ERROR; ++sends) {
        const auto start = Clock::now();
        result = send(s.Get(), job.data(), static_cast<int>(job.size()), 0);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(limitMs) + kPromptly);
        // Holds for a partial count and for SOCKET_ERROR alike; a full count would mean that the
        // job fitted into the buffers and the limit was never tested.
        EXPECT_LT(result, static_cast<int>(job.size()));
    }
    EXPECT_EQ(result, SOCKET_ERROR) << sends << " sends";
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    close(server);
}

TEST_F(WinsockTest, ConnectFailuresComeBackAsWinsockErrors) {
    // A port that was just free and has no listener: refused at once.
    std::uint16_t port = 0;
    {
        // The listener lives only in this block, so its port is known but closed again when the
        // connect is tried.
        LoopbackListener closed;
        port = closed.Port();
    }
    CSocketHandle s(NewTcpSocket());
    ASSERT_TRUE(s);
    EXPECT_EQ(Connect(s.Get(), port), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // A null address is reported as a bad pointer, distinct from the refusal just before.
    EXPECT_EQ(connect(s.Get(), nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockTest, ClosesocketFromAnotherThreadEndsABlockedReceive) {
    LoopbackListener listener;
    const SOCKET s = NewTcpSocket();
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(Connect(s, listener.Port()), 0);
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    // The count and the error leave the thread as a pair, because the last error is kept per
    // thread.
    auto reader = std::async(std::launch::async, [&] {
        char b = 0;
        const int n = recv(s, &b, 1, 0);
        return std::make_pair(n, WSAGetLastError());
    });
    EXPECT_EQ(reader.wait_for(30ms), std::future_status::timeout);
    const auto start = Clock::now();
    ASSERT_EQ(closesocket(s), 0);
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, kPromptly);
    // Closed during the receive, or before it began.
    const auto [n, error] = reader.get();
    EXPECT_EQ(n, SOCKET_ERROR);
    EXPECT_TRUE(error == WSAEINTR || error == WSAENOTSOCK) << error;
    char b = 0;
    // The closed handle stays unusable for receiving and for a second close, both answered with
    // WSAENOTSOCK.
    EXPECT_EQ(recv(s, &b, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    close(server);
}

TEST_F(WinsockTest, ShutdownOfTheReceivingSideEndsABlockedReceiveAsAnEnd) {
    LoopbackListener listener;
    CSocketHandle s(NewTcpSocket());
    ASSERT_EQ(Connect(s.Get(), listener.Port()), 0);
    const int server = listener.Accept();
    auto reader = std::async(std::launch::async, [&] {
        char b = 0;
        return recv(s.Get(), &b, 1, 0);
    });
    EXPECT_EQ(reader.wait_for(30ms), std::future_status::timeout);
    // Unlike closesocket, shutdown keeps the handle valid: the receive ends with 0 and not with an
    // error, and the next call is judged by its argument.
    ASSERT_EQ(shutdown(s.Get(), SD_BOTH), 0);
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.get(), 0);
    // 7 is none of SD_RECEIVE, SD_SEND and SD_BOTH, which are 0, 1 and 2.
    EXPECT_EQ(shutdown(s.Get(), 7), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    close(server);
}

// The Windows way to bound a connect: non-blocking mode, WSAPoll with a limit, SO_ERROR.
TEST_F(WinsockTest, ANonBlockingConnectIsAwaitedWithWSAPollWithinItsLimit) {
    ULONG on = 1;
    ULONG off = 0;
    // A printer that takes no connection: the poll runs out of time.
    qlpos::test::FullListener full;
    ASSERT_TRUE(full.Full());
    CSocketHandle waiting(NewTcpSocket());
    ASSERT_EQ(ioctlsocket(waiting.Get(), FIONBIO, &on), 0);
    EXPECT_EQ(Connect(waiting.Get(), full.Port()), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // The result field starts at -1, so the 0 expected below must have been written by the poll,
    // even though it timed out.
    WSAPOLLFD entry{waiting.Get(), POLLOUT, -1};
    const auto start = Clock::now();
    EXPECT_EQ(WSAPoll(&entry, 1, 200), 0);
    const auto waited = Clock::now() - start;
    // The lower bound is 10 ms under the limit to allow for timer rounding.
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 200ms + kPromptly);
    EXPECT_EQ(entry.revents, 0);

    // A printer that takes it: writable, no error, and blocking again for the work.
    LoopbackListener listener;
    CSocketHandle s(NewTcpSocket());
    ASSERT_EQ(ioctlsocket(s.Get(), FIONBIO, &on), 0);
    // On loopback the connect may be complete at once; the poll is needed just when it is still
    // under way.
    if (Connect(s.Get(), listener.Port()) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        entry = {s.Get(), POLLOUT, 0};
        ASSERT_EQ(WSAPoll(&entry, 1, 5000), 1);
        EXPECT_NE(entry.revents & POLLOUT, 0);
    }
    // Starts at -1 so that 0 can come only from the call. A failed connect also ends the poll, so
    // this option, not writability, tells success.
    int error = -1;
    int size = sizeof error;
    ASSERT_EQ(getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size), 0);
    EXPECT_EQ(error, 0);
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    char b = 0;
    // The socket is still non-blocking, so an empty receive returns at once and does not wait.
    EXPECT_EQ(recv(s.Get(), &b, 1, 0), SOCKET_ERROR) << "nothing sent yet";
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Back in blocking mode, the next receive waits for the byte even if it has not arrived yet.
    ASSERT_EQ(ioctlsocket(s.Get(), FIONBIO, &off), 0);
    ASSERT_EQ(::send(server, "x", 1, 0), 1);
    EXPECT_EQ(recv(s.Get(), &b, 1, 0), 1);
    close(server);

    // A refused connection: its outcome is a WSA code.
    std::uint16_t closedPort = 0;
    {
        LoopbackListener gone;
        closedPort = gone.Port();
    }
    CSocketHandle refused(NewTcpSocket());
    ASSERT_EQ(ioctlsocket(refused.Get(), FIONBIO, &on), 0);
    // The refusal may come from the connect itself or later through the poll; both ways must end
    // in the same code.
    if (Connect(refused.Get(), closedPort) != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        entry = {refused.Get(), POLLOUT, 0};
        EXPECT_EQ(WSAPoll(&entry, 1, 5000), 1);
        size = sizeof error;
        ASSERT_EQ(
            getsockopt(refused.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size),
            0);
        EXPECT_EQ(error, WSAECONNREFUSED);
    } else {
        EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    }

    // The variable merely supplies a valid pointer: it is the FIONREAD command that is turned
    // down.
    EXPECT_EQ(ioctlsocket(s.Get(), FIONREAD, &on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(WinsockTest, WSAPollEndsWhenTheSocketIsClosedAndAnswersAClosedOneAtOnce) {
    qlpos::test::FullListener full;
    ASSERT_TRUE(full.Full());
    const SOCKET s = NewTcpSocket();
    ULONG on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    // The full listener keeps this connect pending, so the poll below has nothing to report until
    // the socket is closed.
    EXPECT_EQ(Connect(s, full.Port()), SOCKET_ERROR);
    auto poller = std::async(std::launch::async, [&] {
        WSAPOLLFD entry{s, POLLOUT, 0};
        // No time limit, so the close is what has to end this wait.
        const int ready = WSAPoll(&entry, 1, -1);
        return std::make_pair(ready, entry.revents);
    });
    EXPECT_EQ(poller.wait_for(30ms), std::future_status::timeout);
    const auto start = Clock::now();
    ASSERT_EQ(closesocket(s), 0);
    ASSERT_EQ(poller.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, kPromptly);
    // A closed socket counts as one ready entry marked POLLNVAL; the poll itself does not fail.
    EXPECT_EQ(poller.get(), std::make_pair(1, static_cast<SHORT>(POLLNVAL)));

    // The same answer comes for a socket closed beforehand, and POLLNVAL is reported although just
    // POLLIN was asked for.
    WSAPOLLFD entry{s, POLLIN, 0};
    EXPECT_EQ(WSAPoll(&entry, 1, 5000), 1);
    EXPECT_EQ(entry.revents, POLLNVAL);
}

}  // namespace
