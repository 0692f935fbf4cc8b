// The fault seam: the named table of the comm layer's system calls, and what the layer makes
// of a call that fails, moves fewer bytes, stalls or finds the device gone, on a USB printer
// node, a serial port and a socket.
#include "platform/comm/system_calls.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "platform/comm/comm.h"
#include "platform/comm/winsock.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/support/comm_faults.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::Bytes;
using qlpos::test::CCommFaults;
using qlpos::test::FakeUsbTree;
using qlpos::test::LoopbackListener;
using qlpos::test::PtyPeer;
using Clock = std::chrono::steady_clock;
namespace comm = qlpos::comm;

using qlpos::test::kPromptly;

// Hands each close on to the default, so descriptors are really closed while it is installed. The
// test tells it from the default by its address.
int CountingClose(int fd) {
    return comm::DefaultSystemCall<comm::CloseCall>("close")(fd);
}
// Has the type of the write entry. It differs from read's only in the const of the buffer, which
// is enough for the table to refuse it there.
ssize_t OtherWrite(int, const void*, size_t) {
    return -1;
}

// Walks the table by name, then replaces and resets entries. It expects every entry to hold its
// default at the start, so a test that leaves a replacement installed in the same process would
// make it fail.
TEST(SystemCallTable, NamesEveryEntryOnceWithItsDefaultAndSetsGetsAndResets) {
    std::set<std::string> names;
    // A null name asks for the first entry, each name for the one after it, and a null result ends
    // the list.
    for (const char* name = comm::NextSystemCall(nullptr); name != nullptr;
         name = comm::NextSystemCall(name)) {
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_NE(comm::GetSystemCall(name), nullptr) << name;
        EXPECT_EQ(comm::GetSystemCall(name), comm::DefaultSystemCall(name)) << name;
    }
    // These names must be present, but the table may hold more: later tests also fault fstat,
    // flock and tcflush.
    for (const char* expected : {"open", "close", "read", "write", "ppoll", "ioctl", "tcsetattr",
                                 "socket", "connect", "send", "recv", "setsockopt"})
        EXPECT_EQ(names.count(expected), 1u) << expected;

    EXPECT_EQ(comm::SetSystemCall("close", &CountingClose), ERROR_SUCCESS);
    EXPECT_EQ(comm::GetSystemCall<comm::CloseCall>("close"), &CountingClose);
    // A null function resets this one entry to its default.
    EXPECT_EQ(comm::SetSystemCall("close", nullptr), ERROR_SUCCESS);
    EXPECT_EQ(comm::GetSystemCall("close"), comm::DefaultSystemCall("close"));

    // A function of another entry's type, or a name the list lacks, changes nothing.
    EXPECT_EQ(comm::SetSystemCall("read", &OtherWrite), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(comm::GetSystemCall("read"), comm::DefaultSystemCall("read"));
    EXPECT_EQ(comm::SetSystemCall("fork", &CountingClose), ERROR_NOT_FOUND);
    EXPECT_EQ(comm::GetSystemCall("fork"), nullptr);

    EXPECT_EQ(comm::SetSystemCall("close", &CountingClose), ERROR_SUCCESS);
    EXPECT_EQ(comm::SetSystemCall("write", &OtherWrite), ERROR_SUCCESS);
    // A null name with a null function resets the whole table, so neither replacement is left for
    // the tests that follow.
    EXPECT_EQ(comm::SetSystemCall(nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(comm::GetSystemCall("close"), comm::DefaultSystemCall("close"));
    EXPECT_EQ(comm::GetSystemCall("write"), comm::DefaultSystemCall("write"));
}

// A USB printer node whose other end the test holds.
class DeviceFaults : public ::testing::Test {
  protected:
    // The device root is set once the members exist and before SetUp opens the printer. The
    // destructor takes it back before the members, the open handle among them, are destroyed.
    DeviceFaults() : tree(dir.Path()) { SetDeviceRoot(dir.Path()); }
    ~DeviceFaults() override { SetDeviceRoot({}); }
    void SetUp() override {
        ASSERT_TRUE(peer.Ok());
        // The vendor, product and serial number appear again in the device path that Open uses, so
        // a change here must be made there too.
        tree.AddPrinter(0, "3e8b", "0202", "S1", peer.SlavePath());
        printer = Open();
        ASSERT_TRUE(printer) << GetLastError();
    }
    // Each call opens a new handle. Reading and writing are shared because OpenFaults opens the
    // node a second time while the handle from SetUp is still open.
    static CHandle Open() {
        return CHandle(
            CreateFileW(u"\\\\?\\usb#vid_3e8b&pid_0202#S1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}",
                        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    // Order matters here: tree is built from dir, so dir comes first. Destruction runs backwards,
    // so faults goes before printer is closed, and peer outlives printer.
    qlpos::test::TempDir dir;
    FakeUsbTree tree;
    PtyPeer peer;
    CHandle printer;
    CCommFaults faults;
};

struct TransferCase {
    const char* name;
    std::function<void(CCommFaults&)> fault;
    bool write;       // WriteFile of the ten bytes 0..9; else ReadFile after the peer sent them
    BOOL ok;          // the call's result
    DWORD error;      // GetLastError when it failed
    DWORD count;      // the count it reported
    DWORD delivered;  // bytes of the ten that reached the other end (writes)
};

// In Short and Fail the last two numbers are the first call affected and how many calls are. In
// the first case three writes take 2 bytes each, which makes 6, and a fourth takes the remaining
// 4, so WriteFile reports all 10.
const TransferCase kTransferCases[] = {
    {"ShortWritesAreCarriedOnUntilEveryByteIsTaken",
     [](CCommFaults& f) { f.Short("write", 2, 1, 3); }, true, TRUE, 0, 10, 10},
    {"ThirdWriteShortThenFailingReportsWhatWentBefore",
     [](CCommFaults& f) {
         // Two writes take 4 bytes each and the third, due to carry the last 2, fails. WriteFile
         // then fails as a whole but still reports 8, so a caller knows where to resume.
         f.Short("write", 4, 1, 2);
         f.Fail("write", ENOSPC, 3);
     },
     true, FALSE, ERROR_GEN_FAILURE, 8, 8},
    {"WriteFailingWithEioIsADeviceGone", [](CCommFaults& f) { f.Fail("write", EIO); }, true, FALSE,
     ERROR_DEVICE_NOT_CONNECTED, 0, 0},
    {"WriteFailingWithEpipeIsADeviceGone", [](CCommFaults& f) { f.Fail("write", EPIPE); }, true,
     FALSE, ERROR_DEVICE_NOT_CONNECTED, 0, 0},
    {"WriteInterruptedIsRestarted", [](CCommFaults& f) { f.Fail("write", EINTR, 1, 2); }, true,
     TRUE, 0, 10, 10},
    {"ReadFailingWithEnodevIsADeviceGone", [](CCommFaults& f) { f.Fail("read", ENODEV); }, false,
     FALSE, ERROR_DEVICE_NOT_CONNECTED, 0, 0},
    {"ShortReadReturnsWhatCame", [](CCommFaults& f) { f.Short("read", 3); }, false, TRUE, 0, 3, 0},
    {"VanishedDeviceFailsWrites", [](CCommFaults& f) { f.Vanish(); }, true, FALSE,
     ERROR_DEVICE_NOT_CONNECTED, 0, 0},
    {"VanishedDeviceFailsReads", [](CCommFaults& f) { f.Vanish(); }, false, FALSE,
     ERROR_DEVICE_NOT_CONNECTED, 0, 0},
};

class TransferFaults : public DeviceFaults, public ::testing::WithParamInterface<TransferCase> {};

// Runs one transfer under the case's fault and checks the result, the error, the reported count
// and the bytes that really passed. The count and the bytes are checked separately, since a wrong
// count would make a caller repeat or lose data.
TEST_P(TransferFaults, EndAsTheCaseSays) {
    const TransferCase& c = GetParam();
    const Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    if (!c.write) {
        ASSERT_TRUE(peer.Send(ten));
        // All ten bytes must be queued before the read begins, so that a slow arrival cannot
        // shorten the result or use up the time allowed.
        ASSERT_TRUE(peer.WaitQueued(10));
    }
    // The fault is set only now, after SetUp has opened the node, so it strikes the transfer and
    // not the open.
    c.fault(faults);
    BYTE buffer[16] = {};
    // No case expects this value, so a call that leaves the count unset fails the check, even
    // where 0 is expected.
    DWORD count = 12345;
    const auto start = Clock::now();
    const BOOL ok = c.write ? WriteFile(printer.Get(), ten.data(), 10, &count, nullptr)
                            : ReadFile(printer.Get(), buffer, 10, &count, nullptr);
    // Read at once, before a later call can replace it.
    const DWORD error = GetLastError();
    EXPECT_LT(Clock::now() - start, kPromptly);
    EXPECT_EQ(ok, c.ok);
    if (!ok) {
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(count, c.count);
    if (c.write) {
        faults.Clear();
        // Receive may return more than it was asked for, so when 8 bytes are expected, a ninth
        // that has already arrived shows up in the comparison.
        const Bytes expected(ten.begin(), ten.begin() + c.delivered);
        EXPECT_EQ(peer.Receive(c.delivered, 1s), expected);
    } else if (ok) {
        EXPECT_EQ(Bytes(buffer, buffer + count), Bytes(ten.begin(), ten.begin() + count));
    }
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits, or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransferFaults, ::testing::ValuesIn(kTransferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceFaults, StalledWriteWaitsUntilCancelledAndWithinEndsItAtItsLimit) {
    faults.StallWrites();
    // The write blocks, so it needs a thread of its own. Without std::launch::async the call could
    // be deferred, and wait_for would then not report a time-out. The error is fetched inside the
    // lambda because the last error belongs to the thread that made the call.
    auto writer = std::async(std::launch::async, [&] {
        DWORD written = 0;
        const BOOL ok = WriteFile(printer.Get(), "abc", 3, &written, nullptr);
        return std::make_pair(ok ? 0u : GetLastError(), written);
    });
    EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
    // The cancel is repeated every 5 ms, so the test does not depend on a single one arriving
    // while the write is in progress.
    while (writer.wait_for(5ms) != std::future_status::ready)
        CancelIoEx(printer.Get(), nullptr);
    EXPECT_EQ(writer.get(), std::make_pair(static_cast<DWORD>(ERROR_OPERATION_ABORTED), 0u));

    // Two bytes go before the stall: the limit ends the write with them counted.
    faults.Clear();
    faults.Short("write", 2, 1, 1);
    faults.StallWrites();
    DWORD written = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(WriteFileWithin(printer.Get(), "abcd", 4, &written, 100));
    // Reaching the limit gives ERROR_TIMEOUT, while a cancel gives ERROR_OPERATION_ABORTED, so a
    // caller can tell the two apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(written, 2u);
    // The write must use its full limit of 100 ms and end before 350 ms, which is the limit plus
    // kPromptly.
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_LT(Clock::now() - start, 100ms + kPromptly);
    faults.Clear();
    EXPECT_EQ(peer.Receive(2, 1s), (Bytes{'a', 'b'}));

    // Without a fault the limit changes nothing.
    EXPECT_TRUE(WriteFileWithin(printer.Get(), "xyz", 3, &written, 100));
    // The variable still held 2 from the stalled write, so 3 shows that the count is set anew and
    // not added to.
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(peer.Receive(3, 1s), (Bytes{'x', 'y', 'z'}));
}

TEST_F(DeviceFaults, StalledReadIgnoresWhatCameUntilCancelled) {
    faults.StallReads();
    auto reader = std::async(std::launch::async, [&] {
        BYTE buffer[8];
        DWORD got = 0;
        const BOOL ok = ReadFile(printer.Get(), buffer, sizeof buffer, &got, nullptr);
        return std::make_pair(ok ? 0u : GetLastError(), got);
    });
    ASSERT_TRUE(peer.Send({0x30}));
    EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
    // Shows that the reader got as far as the read call: the time-out above does not merely mean
    // that its thread had not started.
    EXPECT_GT(faults.Calls("read"), 0u);
    while (reader.wait_for(5ms) != std::future_status::ready)
        CancelIoEx(printer.Get(), nullptr);
    EXPECT_EQ(reader.get(), std::make_pair(static_cast<DWORD>(ERROR_OPERATION_ABORTED), 0u));
}

struct OpenCase {
    const char* name;
    const char* call;
    int error;
    DWORD expected;
};

// The Win32 error depends on the step as well as on errno. ENODEV means "file not found" when
// opening but "device not connected" when reading, and EIO is a general failure from fstat but a
// lost device from write.
const OpenCase kOpenCases[] = {
    {"OpenRefused", "open", EACCES, ERROR_ACCESS_DENIED},
    {"OpenFindsNoDevice", "open", ENODEV, ERROR_FILE_NOT_FOUND},
    {"StatFails", "fstat", EIO, ERROR_GEN_FAILURE},
    {"LockHeldElsewhere", "flock", EWOULDBLOCK, ERROR_SHARING_VIOLATION},
};

class OpenFaults : public DeviceFaults, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFaults, FailTheOpenWithTheWin32Error) {
    faults.Fail(GetParam().call, GetParam().error);
    // The temporary handle is gone at the end of this statement, so the next line relies on the
    // destruction of an empty handle leaving the last error alone.
    EXPECT_FALSE(Open());
    EXPECT_EQ(GetLastError(), GetParam().expected);
    faults.Clear();
    EXPECT_TRUE(Open()) << "a later open works again";
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFaults, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialFaults, LineSettingsAndQueueQueriesReportTheFailure) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    // Widens the path character by character, which is right only for ASCII, as in /dev/pts/3.
    const std::u16string path(peer.SlavePath().begin(), peer.SlavePath().end());
    CHandle port(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr));
    ASSERT_TRUE(port) << GetLastError();
    DCB dcb{};
    // The settings are read before any fault is set, so both the failing and the later successful
    // SetCommState get a valid block.
    ASSERT_TRUE(GetCommState(port.Get(), &dcb));
    CCommFaults faults;
    faults.Fail("tcsetattr", EIO);
    EXPECT_FALSE(SetCommState(port.Get(), &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    faults.Fail("ioctl", ENXIO);
    COMSTAT status{};
    EXPECT_FALSE(ClearCommError(port.Get(), nullptr, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    faults.Fail("tcflush", EIO);
    EXPECT_FALSE(PurgeComm(port.Get(), PURGE_RXCLEAR));
    faults.Clear();
    // The same calls succeed once the faults are gone, so the failures came from the faults and
    // left the port usable.
    EXPECT_TRUE(SetCommState(port.Get(), &dcb));
    EXPECT_TRUE(PurgeComm(port.Get(), PURGE_RXCLEAR));
}

// A connected socket to a loopback listener.
class SocketFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        socket = CSocketHandle(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0));
        ASSERT_TRUE(socket);
    }
    void TearDown() override {
        // Faults are cleared first so that the socket closes through the real calls. Winsock is
        // shut down last, after the sockets that depend on it.
        faults.Clear();
        socket.Close();
        if (peer >= 0)
            close(peer);
        WSACleanup();
    }
    int Connect() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(listener.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }

    WSADATA data{};
    LoopbackListener listener;
    CSocketHandle socket;
    int peer = -1;
    CCommFaults faults;
};

TEST_F(SocketFaults, ConnectSendAndReceiveReportTheWinsockErrors) {
    // Only the first connect fails, so the same socket can be connected for real afterwards.
    faults.Fail("connect", ECONNREFUSED, 1, 1);
    EXPECT_EQ(Connect(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    ASSERT_EQ(Connect(), 0) << "the second connect is not failed";
    peer = listener.Accept();
    ASSERT_GE(peer, 0);

    // Unlike WriteFile, send does not carry on after a short call: it returns 3, and sending "def"
    // is left to the caller.
    faults.Short("send", 3);
    EXPECT_EQ(send(socket.Get(), "abcdef", 6, 0), 3);
    EXPECT_EQ(qlpos::test::ReadAtLeast(peer, 3, 1s), (Bytes{'a', 'b', 'c'}));

    faults.Fail("send", EPIPE);
    EXPECT_EQ(send(socket.Get(), "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    faults.Fail("recv", ECONNRESET);
    char buffer[4];
    EXPECT_EQ(recv(socket.Get(), buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // One call to recv means that the error was reported straight away and not retried.
    EXPECT_EQ(faults.Calls("recv"), 1u);
}

}  // namespace
