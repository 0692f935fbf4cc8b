// Serial ports against real pseudo-terminals: how COM names and paths are found, exclusive
// opens, the line state on termios, the time-outs of reads and writes, XON/XOFF, the
// received-character event and everything that ends a call in flight.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <tuple>

#include "platform/comm/comm.h"
#include "platform/registry/registry.h"
#include "tests/platform/comm/comm_peers.h"
#include "tests/support/fixtures.h"

namespace {

using namespace std::chrono_literals;
using qlpos::test::Bytes;
using qlpos::test::PtyPeer;
using Clock = std::chrono::steady_clock;

using qlpos::test::kPromptly;
// Upper slack for calls that should end after a given time.
constexpr auto kLateSlack = 1500ms;

// Stores one mapping as a value whose name is the device path and whose data is the COM name. The
// ASSERT macros leave only this helper when they fail, so the calling test records the failure and
// runs on.
void MapComName(const std::string& path, const std::u16string& comName) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(Utf8ToWide(path).c_str(), comName), ERROR_SUCCESS);
}

// A share of 0 asks for an exclusive open, which is the default here. Callers read GetLastError
// right after a failed open, so no call that may set the last error belongs in between.
CHandle OpenPort(const std::u16string& name, DWORD share = 0) {
    return CHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The printer line: 8N1, XON/XOFF on output only, no hardware flow control, DTR and RTS off.
bool SetPrinterLine(HANDLE port) {
    // The present state is read first, so a field not assigned below keeps the value the port
    // already had.
    DCB dcb{};
    if (!GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = CBR_57600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    // Parity checking is on although the parity is NOPARITY; the line tests expect to find this
    // flag as INPCK in termios.
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 1;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return SetCommState(port, &dcb) != FALSE;
}

// The order is that of the COMMTIMEOUTS fields, in milliseconds. A total is multiplier times byte
// count plus constant: a write multiplier of 1 and a constant of 500 give a 64-byte write 564 ms.
// A total with both parts 0 means no limit.
bool SetTimeouts(HANDLE port, DWORD interval, DWORD readMultiplier, DWORD readConstant,
                 DWORD writeMultiplier, DWORD writeConstant) {
    COMMTIMEOUTS t{interval, readMultiplier, readConstant, writeMultiplier, writeConstant};
    return SetCommTimeouts(port, &t) != FALSE;
}

// Reads once under the port's current time-outs, so it blocks for as long as they allow. A read
// that times out must still succeed, and it then gives fewer bytes than asked or none. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
Bytes ReadNow(HANDLE port, DWORD size = 256) {
    Bytes buffer(size);
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(port, buffer.data(), size, &got, nullptr));
    buffer.resize(got);
    return buffer;
}

// GoogleTest builds a new fixture for each test, so a mapping, a line setting or a hung-up peer in
// one test does not carry over to the next.
class SerialPortTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the peer
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(peer.Ok()); }

    qlpos::test::TempRegistry registry;
    PtyPeer peer;
};

// ---- Names ----

struct NameCase {
    const char* name;
    std::u16string portName;
    int peer;  // index of the pseudo-terminal it reaches, -1: the open fails
    // Compared only when the open is expected to fail; the cases that succeed carry 0.
    LONG error;
};

// Two pseudo-terminals are mapped so that a name has to reach the right one. An open handle alone
// would not show which it is, so a byte is written through it and must come out at the expected
// peer.
TEST_F(SerialPortTest, ComNamesResolveThroughSerialCommAndHighPortsNeedTheDeviceNamespace) {
    PtyPeer second;
    ASSERT_TRUE(second.Ok());
    MapComName(peer.SlavePath(), u"COM3");
    MapComName(second.SlavePath(), u"COM12");
    const PtyPeer* peers[] = {&peer, &second};
    const NameCase cases[] = {
        {"Com3", u"COM3", 0, 0},
        {"LowerCase", u"com3", 0, 0},
        {"Com3InDeviceNamespace", u"\\\\.\\COM3", 0, 0},
        {"Com12InDeviceNamespace", u"\\\\.\\COM12", 1, 0},
        {"Com12Bare", u"COM12", -1, ERROR_FILE_NOT_FOUND},
        {"Unmapped", u"COM4", -1, ERROR_FILE_NOT_FOUND},
        {"Com0", u"\\\\.\\COM0", -1, ERROR_FILE_NOT_FOUND},
        {"NotAComName", u"LPT1", -1, ERROR_FILE_NOT_FOUND},
        {"DevicePath", Utf8ToWide(second.SlavePath()), 1, 0},
        {"MissingDevicePath", u"/dev/qlpos-no-such-port", -1, ERROR_FILE_NOT_FOUND},
        {"Empty", u"", -1, ERROR_PATH_NOT_FOUND},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle lives for one round of the loop. The first three cases open the same terminal
        // exclusively, so each must be closed before the next can succeed.
        CHandle port = OpenPort(c.portName);
        if (c.peer < 0) {
            EXPECT_FALSE(port);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
            continue;
        }
        ASSERT_TRUE(port) << GetLastError();
        ASSERT_TRUE(SetPrinterLine(port.Get()));
        const BYTE marker = 0x5A;
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(port.Get(), &marker, 1, &written, nullptr));
        EXPECT_EQ(peers[c.peer]->Receive(1), Bytes{marker});
    }
}

TEST_F(SerialPortTest, OpenRefusesWhatItCannotOpen) {
    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Devices are never created.
    const std::u16string path = Utf8ToWide(peer.SlavePath());
    // The terminal exists and could be opened, so it is the disposition alone that causes the
    // refusal.
    EXPECT_EQ(
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, 2 /* CREATE_ALWAYS */, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Exclusive open ----

TEST_F(SerialPortTest, ExclusiveOpenKeepsEveryOtherOpenOutUntilClosed) {
    const std::u16string path = Utf8ToWide(peer.SlavePath());
    CHandle first = OpenPort(path);
    ASSERT_TRUE(first);
    int exclusive = 0;
    // The exclusive flag belongs to the terminal and not to one descriptor, so the peer's own
    // slave descriptor can read what the port has set.
    ASSERT_EQ(ioctl(peer.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // The second open fails whatever sharing it offers, because the first one granted none.
    for (const DWORD share : {0u, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
        SCOPED_TRACE(share);
        EXPECT_FALSE(OpenPort(path, share));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }

    first.Close();
    // The terminal's exclusive flag goes with the port, or the peer's open slave would keep
    // every later open out.
    ASSERT_EQ(ioctl(peer.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    // The temporary handle closes at the end of this statement, so the port is not left open.
    EXPECT_TRUE(OpenPort(path));
}

// The reverse of the exclusive case: here the opens already present allow sharing, and the
// newcomer that asks for share 0 is the one turned away.
TEST_F(SerialPortTest, SharedOpensCoexistButKeepAnExclusiveOneOut) {
    const std::u16string path = Utf8ToWide(peer.SlavePath());
    CHandle a = OpenPort(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    CHandle b = OpenPort(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(OpenPort(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// ---- Line state ----

TEST_F(SerialPortTest, PrinterLineReachesTermiosAsRawOutputXonXoffWithoutHardwareFlow) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    // A pseudo-terminal has no modem lines: switching DTR and RTS off must not fail.
    ASSERT_TRUE(SetPrinterLine(port.Get())) << GetLastError();
    // Settings are read back through the peer's slave descriptor, because termios state is shared
    // by all descriptors of one terminal. This checks what the line really does and not what
    // GetCommState remembers.
    termios t{};
    ASSERT_EQ(tcgetattr(peer.Slave(), &t), 0);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    // IXANY would let any received byte restart stopped output, and the CR, NL and strip flags
    // would alter or drop received bytes.
    EXPECT_EQ(t.c_iflag & (IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_NE(t.c_iflag & INPCK, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & (CLOCAL | CREAD), 0u);
    // With output processing off, the bytes of a print job pass unchanged; otherwise a line feed
    // could, for example, gain a carriage return.
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Without canonical mode, input can be read before a line end arrives, and with ISIG off a
    // byte such as 0x03 is data and raises no signal.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
}

// One change to the printer line and the termios bits it must set or clear. A mask of 0 checks
// nothing, so a case names only the bits it cares about.
struct StateCase {
    const char* name;
    void (*change)(DCB&);
    tcflag_t cflagOn;   // c_cflag bits that must be set afterwards
    tcflag_t cflagOff;  // and cleared
    tcflag_t iflagOn;
    tcflag_t iflagOff;
};

// What a pseudo-terminal keeps of each setting (it forces 8 bits and no parity itself).
const StateCase kStateCases[] = {
    {"TwoStopBits", [](DCB& d) { d.StopBits = TWOSTOPBITS; }, CSTOPB, 0, 0, 0},
    {"OneAndAHalfStopBitsUseTheSecondStopBit", [](DCB& d) { d.StopBits = ONE5STOPBITS; }, CSTOPB, 0,
     0, 0},
    {"OneStopBit", [](DCB& d) { d.StopBits = ONESTOPBIT; }, 0, CSTOPB, 0, 0},
    {"CtsFlow", [](DCB& d) { d.fOutxCtsFlow = 1; }, CRTSCTS, 0, 0, 0},
    {"RtsHandshake", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, CRTSCTS, 0, 0, 0},
    {"InputXonXoff", [](DCB& d) { d.fInX = 1; }, 0, CRTSCTS, IXOFF | IXON, 0},
    {"NoOutputXonXoff", [](DCB& d) { d.fOutX = 0; }, 0, 0, 0, IXON | IXOFF},
    {"NoParityCheck", [](DCB& d) { d.fParity = 0; }, 0, 0, 0, INPCK},
};

// Each setting is checked twice: in termios through the peer, and in the DCB that the port reports
// back.
TEST_F(SerialPortTest, EachLineSettingReachesTermiosAndIsReportedBack) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    for (const StateCase& c : kStateCases) {
        SCOPED_TRACE(c.name);
        // Back to the printer line before each case, so that changes do not add up. The two stop
        // bits of the first case, for instance, are gone before the flow control cases run.
        ASSERT_TRUE(SetPrinterLine(port.Get()));
        DCB dcb{};
        ASSERT_TRUE(GetCommState(port.Get(), &dcb));
        c.change(dcb);
        dcb.ByteSize = 7;  // kept and reported, though the pseudo-terminal ignores it
        ASSERT_TRUE(SetCommState(port.Get(), &dcb)) << GetLastError();
        termios t{};
        ASSERT_EQ(tcgetattr(peer.Slave(), &t), 0);
        // Comparing with the mask itself, and not just with zero, requires each bit in it:
        // InputXonXoff needs both IXOFF and IXON.
        EXPECT_EQ(t.c_cflag & c.cflagOn, c.cflagOn);
        EXPECT_EQ(t.c_cflag & c.cflagOff, 0u);
        EXPECT_EQ(t.c_iflag & c.iflagOn, c.iflagOn);
        EXPECT_EQ(t.c_iflag & c.iflagOff, 0u);
        DCB back{};
        ASSERT_TRUE(GetCommState(port.Get(), &back));
        // The comparison covers the whole structure, so a setting that changed along with the
        // requested one would also show. It works because dcb itself came from GetCommState with
        // just two edits made to it.
        EXPECT_EQ(std::memcmp(&back, &dcb, sizeof dcb), 0);
    }
}

struct RefusedCase {
    const char* name;
    void (*change)(DCB&);
    LONG error;
};

// Two kinds of refusal are kept apart. Values outside what the port accepts, such as 9 data bits
// or equal XON and XOFF characters, give ERROR_INVALID_PARAMETER. Features that a DCB can express
// but this port does not offer give ERROR_NOT_SUPPORTED.
const RefusedCase kRefusedCases[] = {
    {"UnsupportedBaud", [](DCB& d) { d.BaudRate = 14400; }, ERROR_INVALID_PARAMETER},
    {"NineDataBits", [](DCB& d) { d.ByteSize = 9; }, ERROR_INVALID_PARAMETER},
    {"FourDataBits", [](DCB& d) { d.ByteSize = 4; }, ERROR_INVALID_PARAMETER},
    {"UnknownParity", [](DCB& d) { d.Parity = 5; }, ERROR_INVALID_PARAMETER},
    {"UnknownStopBits", [](DCB& d) { d.StopBits = 3; }, ERROR_INVALID_PARAMETER},
    {"XonEqualsXoff", [](DCB& d) { d.XoffChar = d.XonChar; }, ERROR_INVALID_PARAMETER},
    {"DsrFlow", [](DCB& d) { d.fOutxDsrFlow = 1; }, ERROR_NOT_SUPPORTED},
    {"DsrSensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }, ERROR_NOT_SUPPORTED},
    {"DtrHandshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, ERROR_NOT_SUPPORTED},
    {"RtsToggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, ERROR_NOT_SUPPORTED},
    {"ErrorChar", [](DCB& d) { d.fErrorChar = 1; }, ERROR_NOT_SUPPORTED},
    {"DiscardNulls", [](DCB& d) { d.fNull = 1; }, ERROR_NOT_SUPPORTED},
};

// A refused call must change neither the reported DCB nor the terminal, so both are compared with
// a snapshot after each case. Applying some fields before checking the others would fail here.
TEST_F(SerialPortTest, RefusedLineSettingsLeaveTheLineAsItWas) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    DCB before{};
    ASSERT_TRUE(GetCommState(port.Get(), &before));
    termios termiosBefore{};
    ASSERT_EQ(tcgetattr(peer.Slave(), &termiosBefore), 0);
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the snapshot, so exactly one setting is wrong and the error can be
        // traced to it.
        DCB dcb = before;
        c.change(dcb);
        EXPECT_FALSE(SetCommState(port.Get(), &dcb));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        DCB after{};
        ASSERT_TRUE(GetCommState(port.Get(), &after));
        EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
        termios termiosAfter{};
        ASSERT_EQ(tcgetattr(peer.Slave(), &termiosAfter), 0);
        EXPECT_EQ(termiosAfter.c_cflag, termiosBefore.c_cflag);
        EXPECT_EQ(termiosAfter.c_iflag, termiosBefore.c_iflag);
    }
}

TEST_F(SerialPortTest, SerialCallsOnAnythingButASerialPortAnswerInvalidFunction) {
    qlpos::test::TempDir dir;
    const auto file = dir.Path() / "data.bin";
    // The temporary stream closes at the end of the statement, which flushes the text to disk
    // before the file is opened below.
    std::ofstream(file) << "abc";
    CHandle handle = OpenPort(Utf8ToWide(file.string()));
    // The open itself succeeds on a regular file; it is the serial calls that must tell the two
    // kinds of handle apart.
    ASSERT_TRUE(handle);
    DCB dcb{};
    EXPECT_FALSE(GetCommState(handle.Get(), &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(SetCommMask(handle.Get(), EV_RXCHAR));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    // A regular file reads to its end and then gives 0.
    EXPECT_EQ(ReadNow(handle.Get()), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(ReadNow(handle.Get()), Bytes{});
}

TEST_F(SerialPortTest, QueueSizesAndTimeoutsAreRememberedAndCheckedAsWindowsDoes) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    EXPECT_TRUE(SetupComm(port.Get(), 4096, 4096));
    // An input queue of size 0 is refused, although the same call with 4096 has just succeeded.
    EXPECT_FALSE(SetupComm(port.Get(), 0, 4096));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    COMMTIMEOUTS fresh{};
    ASSERT_TRUE(GetCommTimeouts(port.Get(), &fresh));
    EXPECT_EQ(fresh.ReadIntervalTimeout + fresh.ReadTotalTimeoutConstant +
                  fresh.WriteTotalTimeoutConstant,
              0u);
    ASSERT_TRUE(SetTimeouts(port.Get(), MAXDWORD, 0, 0, 1, 500));
    COMMTIMEOUTS back{};
    ASSERT_TRUE(GetCommTimeouts(port.Get(), &back));
    EXPECT_EQ(back.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(back.WriteTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(back.WriteTotalTimeoutConstant, 500u);
    // Three MAXDWORD read values are refused together. The same interval and multiplier with a
    // constant of 5000 are accepted in the first-bytes test, so it is the constant that makes the
    // difference.
    EXPECT_FALSE(SetTimeouts(port.Get(), MAXDWORD, MAXDWORD, MAXDWORD, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Reads ----

TEST_F(SerialPortTest, ImmediateReadReturnsAtOnceWithWhatIsQueued) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    // An interval of MAXDWORD with both read totals 0 asks for a read that never waits. The write
    // values play no part in this test.
    ASSERT_TRUE(SetTimeouts(port.Get(), MAXDWORD, 0, 0, 1, 500));

    const auto start = Clock::now();
    EXPECT_EQ(ReadNow(port.Get()), Bytes{});
    EXPECT_LT(Clock::now() - start, kPromptly);

    ASSERT_TRUE(peer.Send({0x30, 0x41, 0x42}));
    // The read below does not wait, so the bytes must already be queued; otherwise it could return
    // fewer than expected.
    ASSERT_TRUE(peer.WaitQueued(3));
    // A buffer smaller than the queue takes the first two bytes, and the third must still be there
    // for the next read.
    EXPECT_EQ(ReadNow(port.Get(), 2), (Bytes{0x30, 0x41}));
    EXPECT_EQ(ReadNow(port.Get()), Bytes{0x42});
}

TEST_F(SerialPortTest, TotalReadTimeoutEndsAReadWithWhatCame) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    // The read multiplier is 0, so asking for 10 bytes gives 10 * 0 + 60 = 60 ms. The lower bound
    // below is exact, while the upper one leaves slack for a busy machine.
    ASSERT_TRUE(SetTimeouts(port.Get(), 0, 0, 60, 0, 0));
    const auto start = Clock::now();
    EXPECT_EQ(ReadNow(port.Get(), 10), Bytes{});
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 60ms);
    EXPECT_LT(took, 60ms + kLateSlack);
}

TEST_F(SerialPortTest, ReadWithoutTimeoutsWaitsForTheWholeCount) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    // Five zeros switch the time-outs off, so nothing but the fourth byte completes the read.
    ASSERT_TRUE(SetTimeouts(port.Get(), 0, 0, 0, 0, 0));
    // The future is declared after the port and so is destroyed first; its destructor waits for
    // the thread, which keeps the port open while the read still uses it.
    auto reader = std::async(std::launch::async, [&] { return ReadNow(port.Get(), 4); });
    ASSERT_TRUE(peer.Send({1, 2}));
    // Two of four bytes have been sent, so the read must still be pending. Returning {1, 2} here
    // would mean that it had stopped at a partial count.
    EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
    ASSERT_TRUE(peer.Send({3, 4}));
    EXPECT_EQ(reader.get(), (Bytes{1, 2, 3, 4}));
}

TEST_F(SerialPortTest, FirstBytesReadTakesWhatIsThereOrWaitsForTheFirstToCome) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    // Interval and multiplier at MAXDWORD with a constant of 5000 mean: return as soon as anything
    // is there, or give up after 5 seconds.
    ASSERT_TRUE(SetTimeouts(port.Get(), MAXDWORD, MAXDWORD, 5000, 0, 0));
    // It does not matter whether the byte arrives before or after the read starts. Either way one
    // byte ends a read that asked for ten.
    auto reader = std::async(std::launch::async, [&] { return ReadNow(port.Get(), 10); });
    ASSERT_TRUE(peer.Send({7}));
    EXPECT_EQ(reader.get(), Bytes{7});
}

// ---- Writes and flow control ----

TEST_F(SerialPortTest, WriteHeldByXoffEndsShortWithinItsTimeoutAndXonLetsTheRestThrough) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    constexpr DWORD kConstant = 100;
    ASSERT_TRUE(SetTimeouts(port.Get(), MAXDWORD, 0, 0, 1, kConstant));

    // XOFF, then a marker: once the marker is queued the line discipline has stopped output.
    ASSERT_TRUE(peer.Send({0x13, 'M'}));
    ASSERT_TRUE(peer.WaitQueued(1));
    EXPECT_EQ(ReadNow(port.Get()), Bytes{'M'});  // the XOFF itself is swallowed

    const Bytes job(64, 0x55);
    // Starts above the job size of 64, so a count that WriteFile never stored would fail the
    // comparison below.
    DWORD written = 99;
    const auto start = Clock::now();
    // Running out of time is not an error: the call succeeds and the short count tells how much
    // was taken.
    EXPECT_TRUE(
        WriteFile(port.Get(), job.data(), static_cast<DWORD>(job.size()), &written, nullptr));
    const auto took = Clock::now() - start;
    EXPECT_LT(written, job.size());
    // The limit is 64 * 1 + 100 = 164 ms, and a held write must use up that time before it
    // returns.
    EXPECT_GE(took, std::chrono::milliseconds(kConstant + job.size()));
    EXPECT_LT(took, std::chrono::milliseconds(kConstant + job.size()) + kLateSlack);
    EXPECT_EQ(peer.Receive(1, 50ms), Bytes{});

    // XON: what was taken before flows, and the next write goes through whole.
    ASSERT_TRUE(peer.Send({0x11}));
    // Together with what was accepted before, this makes 64 bytes again. The different fill value
    // lets the final comparison show the order as well as the count.
    const Bytes rest(job.size() - written, 0x66);
    DWORD second = 0;
    EXPECT_TRUE(
        WriteFile(port.Get(), rest.data(), static_cast<DWORD>(rest.size()), &second, nullptr));
    EXPECT_EQ(second, rest.size());
    Bytes expected(written, 0x55);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(peer.Receive(expected.size()), expected);
}

TEST_F(SerialPortTest, XonXoffBytesFromThePeerNeverReachTheReader) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    ASSERT_TRUE(SetTimeouts(port.Get(), MAXDWORD, 0, 0, 1, 500));
    ASSERT_TRUE(peer.Send({'A', 0x13, 'B', 0x11, 'C'}));
    // Five bytes are sent but three are awaited, since the XOFF and XON are taken out before the
    // queue. The XOFF stops only output, so the B behind it still arrives.
    ASSERT_TRUE(peer.WaitQueued(3));
    EXPECT_EQ(ReadNow(port.Get()), (Bytes{'A', 'B', 'C'}));
}

TEST_F(SerialPortTest, WriteToAPeerThatHungUpFailsAsDeviceGone) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    ASSERT_TRUE(SetTimeouts(port.Get(), MAXDWORD, 0, 0, 1, 500));
    peer.CloseMaster();
    const BYTE b = 0x1B;
    // Starts at 7 so that the 0 expected below proves that the failed call reset the count.
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(port.Get(), &b, 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(written, 0u);
}

// ---- Error state and purge ----

TEST_F(SerialPortTest, ClearCommErrorCountsTheInputQueueAndPurgeEmptiesIt) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    ASSERT_TRUE(peer.Send({1, 2, 3, 4, 5}));
    ASSERT_TRUE(peer.WaitQueued(5));
    // A value other than 0, so that the check shows the call really stored the error mask.
    DWORD errors = 99;
    COMSTAT status{};
    ASSERT_TRUE(ClearCommError(port.Get(), &errors, &status));
    EXPECT_EQ(errors, 0u);  // a pseudo-terminal counts no line errors
    EXPECT_EQ(status.cbInQue, 5u);
    ASSERT_TRUE(
        PurgeComm(port.Get(), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR));
    ASSERT_TRUE(ClearCommError(port.Get(), &errors, &status));
    EXPECT_EQ(status.cbInQue, 0u);
    // 0x10 lies outside the four purge flags, which are the bits 1, 2, 4 and 8; an unknown bit is
    // refused and not ignored.
    EXPECT_FALSE(PurgeComm(port.Get(), 0x10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- The received-character event ----

TEST_F(SerialPortTest, WaitCommEventReportsReceivedCharacters) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    ASSERT_TRUE(SetCommMask(port.Get(), EV_RXCHAR));
    DWORD mask = 0;
    ASSERT_TRUE(GetCommMask(port.Get(), &mask));
    EXPECT_EQ(mask, EV_RXCHAR);
    auto waiter = std::async(std::launch::async, [&] {
        DWORD event = 0;
        const BOOL ok = WaitCommEvent(port.Get(), &event, nullptr);
        // A failed wait becomes 0xDEAD, which differs from EV_RXCHAR, so the one comparison below
        // checks both success and event.
        return ok ? event : 0xDEADu;
    });
    // Still pending after 30 ms: with nothing received, the wait must not return on its own.
    EXPECT_EQ(waiter.wait_for(30ms), std::future_status::timeout);
    ASSERT_TRUE(peer.Send({0x30}));
    EXPECT_EQ(waiter.get(), EV_RXCHAR);
}

TEST_F(SerialPortTest, ClearingTheMaskWakesAPendingWaitAndRefusesLaterOnes) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetCommMask(port.Get(), EV_RXCHAR));
    // Signals that the thread is about to wait, not that it is already waiting. The test therefore
    // has to accept both outcomes below.
    std::promise<void> waiting;
    auto waiter = std::async(std::launch::async, [&] {
        // Starts at a value other than 0, so that an event of 0 can only come from the call.
        DWORD event = 0xFF;
        waiting.set_value();
        const BOOL ok = WaitCommEvent(port.Get(), &event, nullptr);
        // The last error belongs to this thread: take it with the result.
        return std::make_tuple(ok, event, GetLastError());
    });
    waiting.get_future().wait();
    // Cleared before the wait began or while it waits: either way the waiter returns.
    const auto start = Clock::now();
    ASSERT_TRUE(SetCommMask(port.Get(), 0));
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, kPromptly);
    const auto [ok, event, error] = waiter.get();
    if (ok) {
        EXPECT_EQ(event, 0u);  // woken by the mask change
    } else {
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    DWORD again = 0;
    // The mask is still 0, so no event could ever end this wait; it must be refused instead of
    // blocking.
    EXPECT_FALSE(WaitCommEvent(port.Get(), &again, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SerialPortTest, MaskChangeWhileWaitingEndsTheWaitWithNoEvent) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetCommMask(port.Get(), EV_RXCHAR));
    auto waiter = std::async(std::launch::async, [&] {
        DWORD event = 0xFF;
        const BOOL ok = WaitCommEvent(port.Get(), &event, nullptr);
        return std::make_pair(ok, event);
    });
    // Keep changing the mask until the waiter has seen a change while waiting: a change made
    // before its wait began leaves a mask it simply waits on.
    std::pair<BOOL, DWORD> result{};
    // At most 500 rounds of 10 ms, so about 5 seconds before the test gives up.
    for (int i = 0; i < 500; ++i) {
        // The same mask is set in each round. If the waiter starts after the first round, only
        // calls that leave the value as it was follow, so these must end the wait too.
        ASSERT_TRUE(SetCommMask(port.Get(), EV_RXCHAR | EV_ERR));
        if (waiter.wait_for(10ms) == std::future_status::ready)
            break;
    }
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    result = waiter.get();
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second, 0u);
}

TEST_F(SerialPortTest, OnlyOneWaitCommEventAtATime) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetCommMask(port.Get(), EV_RXCHAR));
    // Nothing arrives, so whichever wait starts first stays pending and the other, whenever it
    // starts, is refused at once.
    const auto wait = [&] {
        DWORD event = 0;
        const BOOL ok = WaitCommEvent(port.Get(), &event, nullptr);
        // The top bit marks an error, so an error code cannot be mistaken for an event mask.
        // ERROR_INVALID_PARAMETER is 87, which comes back as 0x80000057.
        return ok ? event : 0x8000'0000u | GetLastError();
    };
    auto a = std::async(std::launch::async, wait);
    auto b = std::async(std::launch::async, wait);
    std::future<DWORD>* refused = nullptr;
    std::future<DWORD>* pending = nullptr;
    const auto deadline = Clock::now() + 5s;
    // Which thread wins is open, so both futures are polled in turn for 5 ms each until one is
    // ready.
    while (refused == nullptr && Clock::now() < deadline) {
        if (a.wait_for(5ms) == std::future_status::ready) {
            refused = &a;
            pending = &b;
        } else if (b.wait_for(5ms) == std::future_status::ready) {
            refused = &b;
            pending = &a;
        }
    }
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->get(), 0x8000'0000u | ERROR_INVALID_PARAMETER);
    // Sent only after the refusal has been seen. An earlier byte could end the first wait before
    // the second began, and then neither would be refused.
    ASSERT_TRUE(peer.Send({1}));
    EXPECT_EQ(pending->get(), EV_RXCHAR);
}

TEST_F(SerialPortTest, PeerHangUpEndsWaitsAsDeviceGoneEveryTime) {
    CHandle port = OpenPort(Utf8ToWide(peer.SlavePath()));
    ASSERT_TRUE(port);
    ASSERT_TRUE(SetPrinterLine(port.Get()));
    ASSERT_TRUE(SetCommMask(port.Get(), EV_RXCHAR));
    peer.CloseSlave();
    peer.CloseMaster();
    // Repeated because a hang-up is a lasting state: later waits must report it too, and promptly,
    // instead of blocking.
    for (int i = 0; i < 3; ++i) {
        DWORD event = 0;
        const auto start = Clock::now();
        EXPECT_FALSE(WaitCommEvent(port.Get(), &event, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
        EXPECT_LT(Clock::now() - start, kPromptly);
    }
}

// ---- Ending calls in flight ----

enum class Ender { CancelIoEx, PurgeRxAbort, CloseHandle };

TEST_F(SerialPortTest, BlockedReadIsEndedByCancelPurgeOrClose) {
    const std::pair<const char*, Ender> enders[] = {{"CancelIoEx", Ender::CancelIoEx},
                                                    {"PurgeRxAbort", Ender::PurgeRxAbort},
                                                    {"CloseHandle", Ender::CloseHandle}};
    for (const auto& [name, ender] : enders) {
        SCOPED_TRACE(name);
        // A raw handle and not a CHandle, because the test closes the port itself in one of the
        // cases and goes on to use the dead value afterwards.
        HANDLE port =
            CreateFileW(Utf8ToWide(peer.SlavePath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetPrinterLine(port));
        ASSERT_TRUE(SetTimeouts(port, 0, 0, 0, 0, 0));  // reads wait for their whole count
        std::atomic<bool> started{false};
        auto reader = std::async(std::launch::async, [&] {
            BYTE buffer[8];
            DWORD got = 0;
            started = true;
            const BOOL ok = ReadFile(port, buffer, sizeof buffer, &got, nullptr);
            // No byte is ever sent, so the read cannot succeed. A success would come back as 0 and
            // fail the error check below.
            return ok ? 0u : GetLastError();
        });
        // The flag is set just before ReadFile, so it shows that the thread runs but not that the
        // read is in flight; the loop below covers that gap.
        while (!started)
            std::this_thread::yield();
        // Retried until the read is in flight: ending it before it starts does not count.
        Clock::time_point endedAt{};
        // The wait both paces the attempts and ends the loop once the reader has returned. Cancel
        // and purge are tried again in each round, since an attempt made too early has no effect
        // on a later read.
        for (int i = 0; i < 500 && reader.wait_for(10ms) != std::future_status::ready; ++i) {
            if (ender == Ender::CancelIoEx) {
                endedAt = Clock::now();
                // Having nothing to cancel is acceptable while the read has not started, but any
                // other error is not.
                if (!CancelIoEx(port, nullptr)) {
                    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
                }
            } else if (ender == Ender::PurgeRxAbort) {
                endedAt = Clock::now();
                ASSERT_TRUE(PurgeComm(port, PURGE_RXABORT));
            } else if (i == 5) {  // the read has long been in flight; or it finds no handle
                endedAt = Clock::now();
                ASSERT_TRUE(CloseHandle(port));
            }
        }
        ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
        // Measured from the latest attempt, since earlier ones may have come before the read.
        EXPECT_LT(Clock::now() - endedAt, kPromptly);
        const DWORD error = reader.get();
        EXPECT_TRUE(error == static_cast<DWORD>(ERROR_OPERATION_ABORTED) ||
                    (ender == Ender::CloseHandle && error == ERROR_INVALID_HANDLE))
            << error;
        if (ender != Ender::CloseHandle) {
            EXPECT_FALSE(CancelIoEx(port, nullptr));  // nothing in flight any more
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
            ASSERT_TRUE(CloseHandle(port));
        }
        BYTE b = 0;
        DWORD n = 0;
        // The port is closed by now in each of the three cases, so reading from it and closing it
        // again must both fail.
        EXPECT_FALSE(ReadFile(port, &b, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(CloseHandle(port));
    }
}

TEST_F(SerialPortTest, CloseHandleEndsAPendingWaitCommEvent) {
    HANDLE port = CreateFileW(Utf8ToWide(peer.SlavePath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
    auto waiter = std::async(std::launch::async, [&] {
        DWORD event = 0;
        return WaitCommEvent(port, &event, nullptr) ? 0u : GetLastError();
    });
    // Gives the wait time to begin and shows that it does not end before the close.
    EXPECT_EQ(waiter.wait_for(30ms), std::future_status::timeout);
    ASSERT_TRUE(CloseHandle(port));
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    const DWORD error = waiter.get();
    // Both are accepted because of a race: a wait in flight is aborted, while one that starts
    // after the close finds no handle.
    EXPECT_TRUE(error == static_cast<DWORD>(ERROR_OPERATION_ABORTED) ||
                error == static_cast<DWORD>(ERROR_INVALID_HANDLE))
        << error;
}

// ---- Filling SERIALCOMM ----

TEST(SerialCommMap, FillEntersPresentPortsUnderFreeNumbersAndKeepsKnownOnes) {
    qlpos::test::TempRegistry registry;
    qlpos::test::TempDir root;
    namespace fs = std::filesystem;
    fs::create_directories(root.Path() / "dev");
    // Four of these eight nodes are expected in the map. ttyX and ttyUSBx have no number, tty0 is
    // not one of the serial name families, and ttyS1 is ruled out by its type below.
    for (const char* node :
         {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM1", "rfcomm0", "ttyX", "ttyUSBx", "tty0"})
        std::ofstream(root.Path() / "dev" / node);
    // Both UART nodes exist in dev, but their type files differ: ttyS0 with 4 is entered, and
    // ttyS1 with 0 is left out.
    for (const auto& [uart, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}}) {
        fs::create_directories(root.Path() / "sys/class/tty" / uart);
        std::ofstream(root.Path() / "sys/class/tty" / uart / "type") << type << "\n";
    }
    const std::string dev = (root.Path() / "dev").string();
    // Entered before the fill, with a path that has no node in the temporary tree. The entry must
    // survive, and its number must not be given out again.
    MapComName("/somewhere/ttyOld", u"COM2");
    // Makes the fill look in the temporary tree, which is why the new value names expected below
    // begin with its dev directory.
    SetDeviceRoot(root.Path());
    ASSERT_EQ(FillSerialCommMap(), ERROR_SUCCESS);
    ASSERT_EQ(FillSerialCommMap(), ERROR_SUCCESS);  // a second fill changes nothing
    SetDeviceRoot({});

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), ERROR_SUCCESS);
    // COM2 is taken, so the four new ports get 1, 3, 4 and 5. The number in a node's name does not
    // carry over: ttyUSB0 becomes COM3 and ttyACM1 becomes COM4.
    const std::pair<std::string, std::u16string> expected[] = {
        {"/somewhere/ttyOld", u"COM2"}, {dev + "/ttyS0", u"COM1"},   {dev + "/ttyUSB0", u"COM3"},
        {dev + "/ttyACM1", u"COM4"},    {dev + "/rfcomm0", u"COM5"},
    };
    // The loop below would not notice an extra value, so the count is what shows that the unwanted
    // nodes stayed out and that the second fill added nothing.
    EXPECT_EQ(key.ValueNames().size(), std::size(expected));
    for (const auto& [path, com] : expected) {
        SCOPED_TRACE(path);
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(key.QueryValue(Utf8ToWide(path).c_str(), &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        // The data is UTF-16 with a closing null, which is dropped: COM1 takes 10 bytes, and 10 /
        // 2 - 1 leaves 4 characters.
        const std::u16string text(reinterpret_cast<const char16_t*>(data.data()),
                                  data.size() / 2 - 1);
        EXPECT_EQ(text, com);
    }
}

}  // namespace
