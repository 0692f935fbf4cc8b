// qlpos-printer-sim end to end: the endpoint line, commands on standard input, the log file,
// the COM name and the USB tree, as a user of the program sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/fixtures.h"

namespace qlpos::sim {
namespace {

using qlpos::test::ReadFileBytes;
using test::CHostEnd;
using test::Hex;
using test::kLimit;

// The program with pipes on its standard input and output.
class CSimProgram {
  public:
    explicit CSimProgram(const std::vector<std::string>& arguments)
        : m_child((qlpos::test::BinDir() / "qlpos-printer-sim").string(), arguments) {}

    // The next line of standard output, or "" when none came in time.
    std::string ReadLine() { return m_child.ReadLine(kLimit); }
    void Command(const std::string& line) { ASSERT_TRUE(m_child.Write(line + "\n")); }
    void CloseInput() { m_child.CloseInput(); }
    // The exit status once the program ended, or -1 when it did not end in time.
    int WaitExit() { return m_child.WaitExit(kLimit); }

  private:
    qlpos::test::CChildProcess m_child;
};

// Takes the digits after the last colon, so "tcp localhost:40001" gives 40001. An empty line,
// which ReadLine returns on a timeout, makes std::stoul throw.
std::uint16_t PortOf(const std::string& endpoint) {
    return static_cast<std::uint16_t>(std::stoul(endpoint.substr(endpoint.rfind(':') + 1)));
}

TEST(SimProgram, TcpEndpointStatusCommandsAndTheKickInTheLog) {
    qlpos::test::TempDir dir;
    const auto log = dir.Path() / "log.jsonl";
    CSimProgram program({"--tcp", "127.0.0.1:0", "--log", log.string()});
    const std::string endpoint = program.ReadLine();
    ASSERT_EQ(endpoint.rfind("tcp 127.0.0.1:", 0), 0u) << endpoint;
    CHostEnd host = CHostEnd::ConnectTcp(PortOf(endpoint));
    ASSERT_TRUE(host.IsOpen());

    // The kick and the status request go out in one write. Only the request is answered, so the
    // single byte also shows that the kick before it was taken.
    ASSERT_TRUE(host.Write(Hex("1B 70 00 32 32 1B 76")));
    EXPECT_EQ(host.Read(1), Hex("30"));
    // Lines run in order: the marker arrives after the sensor change took effect.
    program.Command("status cover-open near-end");
    program.Command(R"(send "!")");
    EXPECT_EQ(host.Read(1), Hex("21"));
    ASSERT_TRUE(host.Write(Hex("1B 76")));
    // The same request now answers 36 instead of 30: the two sensor words together set the bits of
    // hex 06.
    EXPECT_EQ(host.Read(1), Hex("36"));
    program.Command(R"(send "\e\x4D1")");
    EXPECT_EQ(host.Read(3), Hex("1B 4D 31"));

    program.Command("quit");
    EXPECT_EQ(program.WaitExit(), 0);
    // The log holds only what the host sent. The console's own status and send lines leave no
    // entry.
    EXPECT_EQ(ReadFileBytes(log),
              "{\"cmd\":\"drawer-kick\",\"pin\":2,\"on_ms\":100,\"off_ms\":100}\n"
              "{\"cmd\":\"status-request\"}\n"
              "{\"cmd\":\"status-request\"}\n");
}

TEST(SimProgram, SwipeAfterTheHostArmedTheReader) {
    CSimProgram program({"--tcp", "localhost:0"});
    CHostEnd host = CHostEnd::ConnectTcp(PortOf(program.ReadLine()));
    // The status reply shows that the read-mode command before it was taken.
    ASSERT_TRUE(host.Write(Hex("1B 4D 44 1B 76")));
    EXPECT_EQ(host.Read(1), Hex("30"));
    program.Command(R"(swipe "" "4111111111111111=2512101")");
    const std::vector<BYTE> reply = host.Read(5 + 38 + 1);
    ASSERT_EQ(reply.size(), 5u + 38 + 1);
    EXPECT_EQ(reply[0], 0x02);
    EXPECT_EQ(reply.back(), 0x0A);
    program.CloseInput();  // end of input quits
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST(SimProgram, PtyWithComNameEntersAndRemovesTheRegistryEntry) {
    // Declared before the program and so destroyed after it: the store outlasts the process that
    // uses it, even when an assertion leaves the test early.
    qlpos::test::TempRegistry registry;
    CSimProgram program({"--pty", "--com", "COM9"});
    const std::string endpoint = program.ReadLine();
    ASSERT_EQ(endpoint.rfind("pty /dev/", 0), 0u) << endpoint;
    // Cuts off "pty "; the bare path serves both as the name of the registry value and as the node
    // to open.
    const std::string path = endpoint.substr(4);

    RegResetStore();
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(key.QueryValue(Utf8ToWide(path).c_str(), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data.size(), 10u);  // "COM9" and its terminator in UTF-16

    CHostEnd host = CHostEnd::OpenNode(path);
    ASSERT_TRUE(host.Write(Hex("1B 76")));
    EXPECT_EQ(host.Read(1), Hex("30"));

    // A drop brings a new terminal: its path is the next output line, and the COM name moves.
    program.Command("drop");
    // Waiting for this line makes sure that the new terminal exists before the checks that follow.
    const std::string moved = program.ReadLine();
    ASSERT_EQ(moved.rfind("pty /dev/", 0), 0u) << moved;
    EXPECT_NE(moved, endpoint);
    EXPECT_TRUE(host.WaitHangUp());

    program.Command("quit");
    EXPECT_EQ(program.WaitExit(), 0);
    // The entry for the new path must go when the program quits. The one for the first path is
    // checked too, as the drop should have moved the name and not copied it.
    EXPECT_EQ(key.QueryValue(Utf8ToWide(moved.substr(4)).c_str(), &type, &data),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.QueryValue(Utf8ToWide(path).c_str(), &type, &data), ERROR_FILE_NOT_FOUND);
}

TEST(SimProgram, UsbRootIsBuiltAndTakenDownAgain) {
    qlpos::test::TempDir root;
    CSimProgram program({"--usb-root", root.Path().string(), "--usb-pid", "0e15"});
    EXPECT_EQ(program.ReadLine(), "usb " + root.Path().string());
    // The product id from the command line must appear in the tree as it was given, with a line
    // end after it.
    EXPECT_EQ(ReadFileBytes(root.Path() / "sys/bus/usb/devices/1-1/idProduct"), "0e15\n");
    CHostEnd host = CHostEnd::OpenNode(root.Path() / "dev/usb/lp0");
    ASSERT_TRUE(host.Write(Hex("1B 76")));
    EXPECT_EQ(host.Read(1), Hex("30"));
    program.Command("quit");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "dev/usb/lp0"));
}

TEST(SimProgram, BadCommandLinesAreRefusedWithUsage) {
    const std::string program = (qlpos::test::BinDir() / "qlpos-printer-sim").string();
    // In order: no endpoint at all, two at once, a missing port, an address other than the local
    // host, a COM name without a terminal, and an unknown option.
    const char* const lines[] = {"",
                                 " --pty --tcp 127.0.0.1:0",
                                 " --tcp 127.0.0.1",
                                 " --tcp 192.0.2.1:0",
                                 " --tcp 127.0.0.1:0 --com COM3",
                                 " --frobnicate"};
    for (const char* line : lines) {
        // Standard input comes from /dev/null, and since end of input quits the program, a line
        // accepted by mistake fails the status check instead of hanging the test.
        const auto result = qlpos::test::RunCommand(program + line + " </dev/null", true);
        EXPECT_EQ(result.status, 2) << line;
        EXPECT_NE(result.output.find("qlpos-printer-sim:"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qlpos::sim
