// qlpos-printer-sim end to end: the endpoint line, commands on standard input, the log file,
// the COM name and the USB tree, as a user of the program sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/fixtures.h"

// Starts the real simulator as a child process and acts as both its user and its host. Commands go
// in through a pipe on standard input and endpoint lines come back through one on standard output,
// while a CHostEnd talks to the endpoint that was announced. Each test therefore reads the
// endpoint line first, then connects, exchanges bytes and ends the program. What the program
// leaves behind, such as its log, registry entries or device nodes, is checked only after
// WaitExit, when it can no longer change.
extern char** environ;

namespace qlpos::sim {
namespace {

using qlpos::test::ReadFileBytes;
using test::CHostEnd;
using test::Hex;
using test::kLimit;

// The program with pipes on its standard input and output.
class CSimProgram {
  public:
    explicit CSimProgram(const std::vector<std::string>& arguments) {
        int input[2];
        int output[2];
        // The close-on-exec flag keeps the pipes' original descriptors out of the child; the
        // copies made by dup2 on 0 and 1 do not inherit it. Otherwise the child would hold the
        // writing end of its own input and never see it end.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const std::string program = (qlpos::test::BinDir() / "qlpos-printer-sim").string();
        // The array points into program and arguments without copying, so both must live until
        // posix_spawn returns. The list has to end with a null pointer.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends must be closed here: reading its output reports the end only when no
        // writing end is open any more.
        close(input[0]);
        close(output[1]);
        m_stdin = input[1];
        m_stdout = output[0];
    }

    ~CSimProgram() {
        CloseInput();
        // WaitExit sets the id to -1 once it has collected the child, so an id that may already
        // belong to another process is not killed. A child still running is killed and then waited
        // for, which leaves no zombie.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stdout >= 0)
            close(m_stdout);
    }

    // The next line of standard output, or "" when none came in time.
    std::string ReadLine() {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        for (;;) {
            // Looks into the buffer before reading, because one read can bring several lines or
            // only part of one.
            if (const auto end = m_pending.find('\n'); end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            // Worked out anew each round, so output that trickles in without a line end cannot
            // extend the limit. End of output and read errors give an empty line as well.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_stdout, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char buffer[256];
            const ssize_t n = read(m_stdout, buffer, sizeof buffer);
            if (n <= 0)
                return {};
            m_pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void Command(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(m_stdin, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    void CloseInput() {
        if (m_stdin >= 0)
            close(m_stdin);
        // Keeps the destructor from closing the descriptor a second time after a test has closed
        // the input itself.
        m_stdin = -1;
    }

    // The exit status once the program ended, or -1 when it did not end in time.
    int WaitExit() {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                // A program ended by a signal gives -1, so it cannot pass for a normal exit.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // The program closes its standard output as it exits: wait for that.
            pollfd p{m_stdout, POLLIN, 0};
            poll(&p, 1, 50);
            char buffer[256];
            // A read of 0 bytes means that the output was closed, and the child can then be waited
            // for. Output read here is dropped, so a test must fetch the lines it needs before it
            // calls this.
            if (read(m_stdout, buffer, sizeof buffer) == 0) {
                waitpid(m_pid, &status, 0);
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

  private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    // Bytes already read that follow the last line returned.
    std::string m_pending;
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
