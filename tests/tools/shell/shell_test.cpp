// qlpos-shell end to end: a script against the real service library in a temporary
// registry store (the demo's devices), checking every JSON line it prints, its exit status,
// and reading the script from standard input.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/automation/com.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "sim/virtual_printer.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_devices.h"
#include "tests/support/fixtures.h"

namespace {

using qlpos::test::RunCommand;
using qlpos::test::TempDir;
using qlpos::test::TempRegistry;

// Gives each test a registry store and a script folder of its own. gtest constructs the members
// before it calls SetUp, so the demo devices are registered once the temporary store is in place.
class ShellTest : public ::testing::Test {
  protected:
    // A fatal failure inside a helper only returns from that helper. The macro turns it into a
    // failure of SetUp, and gtest then skips the test body instead of running the shell without
    // devices.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(qlpos::test::RegisterDemoDevices()); }

    // Each call writes the same file name, so a second script in one test replaces the first. The
    // stream closes within its statement, before the path is handed out.
    std::string WriteScript(const std::string& text) {
        const auto path = m_folder.Path() / "script.opos";
        std::ofstream(path) << text;
        return path.string();
    }

    static std::string Shell() { return (qlpos::test::BinDir() / "qlpos-shell").string(); }

    // getline drops the newline and adds no empty entry after the last one, but a blank line in
    // the middle stays as an empty string and would fail a comparison.
    static std::vector<std::string> Lines(const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempRegistry m_registry;
    TempDir m_folder;
};

// A script error prints an error line and the script goes on. A closed alias stays known and keeps
// its class: CheckHealth on the closed d still runs and gives 101, while opening d as a POSPrinter
// is refused.
TEST_F(ShellTest, PrintsOneLinePerCallPropertyAndErrorThenClosesWhatIsLeftOpen) {
    const std::string script = R"(# the drawer, then the printer left open at the end
open d CashDrawer QLStdCD
d checkhealth 1
d DirectIO 1 -7 "tab\there \"q\" \e \u00e9"
d get ServiceObjectVersion
d set BinaryConversion 1
d NoSuchMethod 1
x ClaimDevice 1
d ClaimDevice "soon"
d ClaimDevice

d get RecLineChars
d set DeviceName 5
d RetrieveStatistics
p get State
close d
d CheckHealth 1
open d POSPrinter QL-80
open p POSPrinter ReceiptPrinter
p get ServiceObjectVersion
)";
    const auto result = RunCommand(Shell() + " '" + WriteScript(script) + "'");
    EXPECT_EQ(result.status, 1);  // some lines could not be run
    const std::vector<std::string> expected = {
        R"({"dev":"d","call":"Open","args":["QLStdCD"],"result":0,"ResultCode":0,"ResultCodeExtended":0})",
        R"({"dev":"d","call":"CheckHealth","args":[1],"result":103,"ResultCode":103,"ResultCodeExtended":0})",
        R"({"dev":"d","call":"DirectIO","args":[1,-7,"tab\there \"q\" \u001b é"],"result":106,"pData":-7,"pString":"tab\there \"q\" \u001b é","ResultCode":106,"ResultCodeExtended":0})",
        R"({"dev":"d","get":"ServiceObjectVersion","value":1013001})",
        R"({"dev":"d","set":"BinaryConversion","value":1,"ResultCode":103,"ResultCodeExtended":0})",
        R"({"error":"unknown method NoSuchMethod of CashDrawer","line":7})",
        R"({"error":"unknown alias x","line":8})",
        R"({"error":"argument 1 of ClaimDevice has the wrong type","line":9})",
        R"({"error":"wrong argument count for ClaimDevice","line":10})",
        R"({"error":"unknown property RecLineChars of CashDrawer","line":12})",
        R"({"error":"property DeviceName takes a string","line":13})",
        R"({"dev":"d","call":"RetrieveStatistics","args":[],"result":106,"pStatisticsBuffer":"","ResultCode":106,"ResultCodeExtended":0})",
        R"({"error":"unknown alias p","line":15})",
        R"({"dev":"d","call":"Close","args":[],"result":0,"ResultCode":101,"ResultCodeExtended":0})",
        R"({"dev":"d","call":"CheckHealth","args":[1],"result":101,"ResultCode":101,"ResultCodeExtended":0})",
        R"({"error":"alias d is a CashDrawer","line":18})",
        R"({"dev":"p","call":"Open","args":["ReceiptPrinter"],"result":0,"ResultCode":0,"ResultCodeExtended":0})",
        R"({"dev":"p","get":"ServiceObjectVersion","value":1013011})",
        R"({"dev":"p","call":"Close","args":[],"result":0,"ResultCode":101,"ResultCodeExtended":0})",
    };
    // Compares the whole list, so an extra, missing or reordered line fails as well.
    EXPECT_EQ(Lines(result.output), expected);
}

// JrnLineChars and SlpLineCharsList have to print a value, 0 and "[Error]", and not the
// unknown-property error that a name foreign to the device class gets.
TEST_F(ShellTest, KnowsEveryStandardNameAndTheControlObjectsOwnProperties) {
    // A failed open still leaves the alias usable, which is what lets OpenResult be read
    // afterwards. The second open may use p again because it names the same class.
    const std::string script = R"(open p POSPrinter NoSuchPrinter
p get OpenResult
p get ControlObjectVersion
p set OpenResult 0
open p POSPrinter QL-80
p get OpenResult
p get JrnLineChars
p get SlpLineCharsList
open m MSR QL-80_MSR
m get CardAuthenticationDataLength
)";
    const auto result = RunCommand(Shell() + " '" + WriteScript(script) + "'");
    // Open returns 109 for the unknown printer while ResultCode reads 101, the value seen after a
    // Close. The two closing lines at the end come from the shell itself, in the order the devices
    // were opened.
    const std::vector<std::string> expected = {
        R"({"dev":"p","call":"Open","args":["NoSuchPrinter"],"result":109,"ResultCode":101,"ResultCodeExtended":0})",
        R"({"dev":"p","get":"OpenResult","value":302})",
        R"({"dev":"p","get":"ControlObjectVersion","value":1014000})",
        R"({"error":"property OpenResult is read-only","line":4})",
        R"({"dev":"p","call":"Open","args":["QL-80"],"result":0,"ResultCode":0,"ResultCodeExtended":0})",
        R"({"dev":"p","get":"OpenResult","value":0})",
        R"({"dev":"p","get":"JrnLineChars","value":0})",
        R"({"dev":"p","get":"SlpLineCharsList","value":"[Error]"})",
        R"({"dev":"m","call":"Open","args":["QL-80_MSR"],"result":0,"ResultCode":0,"ResultCodeExtended":0})",
        R"({"dev":"m","get":"CardAuthenticationDataLength","value":0})",
        R"({"dev":"p","call":"Close","args":[],"result":0,"ResultCode":101,"ResultCodeExtended":0})",
        R"({"dev":"m","call":"Close","args":[],"result":0,"ResultCode":101,"ResultCodeExtended":0})",
    };
    EXPECT_EQ(Lines(result.output), expected);
}

// With no script argument the shell reads standard input.
TEST_F(ShellTest, ReadsStandardInputAndExitsZeroWhenEveryLineRan) {
    const std::string script = "open m MSR QL-80_MSR\nm get TracksToRead\nwait 10\nclose m\n";
    const auto result = RunCommand(Shell() + " < '" + WriteScript(script) + "'");
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = Lines(result.output);
    // Four script lines give three output lines, because wait prints nothing. The script closes m
    // itself, so no closing line is added at the end.
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_NE(lines[0].find(R"("call":"Open","args":["QL-80_MSR"],"result":0)"), std::string::npos);
    EXPECT_NE(lines[1].find(R"({"dev":"m","get":"TracksToRead","value":)"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("call":"Close")"), std::string::npos);
}

// --trace shows the library's trace on standard error, beside the JSON lines: a claim of a
// printer that is off says which address refused it.
TEST_F(ShellTest, TraceOptionShowsWhyAClaimFailedOnStandardError) {
    qlpos::sim::CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartTcp()) << printer.LastError();
    // The port has to be one where nothing listens, so the printer is started to obtain a port and
    // stopped again. Connecting there is then refused at once.
    const DWORD refusing = printer.TcpPort();
    printer.Stop();
    ASSERT_NO_FATAL_FAILURE(qlpos::test::PointDemoPrinterAt(static_cast<std::uint16_t>(refusing)));
    // A claim timeout of 0 allows a single try, hence "after 1 attempt" in the expected trace.
    const std::string script = "open p POSPrinter QL-80\np ClaimDevice 0\nclose p\n";
    // The order of the redirections matters: standard error is first pointed at the captured pipe,
    // then standard output is dropped. The other way round, both would be lost.
    const auto traced =
        RunCommand(Shell() + " --trace '" + WriteScript(script) + "' 2>&1 >/dev/null");
    // The address appears twice in the port's line, once for the port and once for the connect
    // that failed.
    const std::string address = "127.0.0.1:" + std::to_string(refusing);
    for (const std::string& line :
         {"qlpos port: TCP/IP " + address + ": connect " + address + ": Connection refused\n",
          std::string("qlpos device: POSPrinter\\QL-80: ClaimDevice(0) gave up after 1 attempt "
                      "(OPOS_E_TIMEOUT)\n")}) {
        EXPECT_NE(traced.output.find(line), std::string::npos) << line << "not in:\n"
                                                               << traced.output;
    }
    // Without it, nothing but the store's own warnings reach standard error.
    const auto quiet = RunCommand(Shell() + " '" + WriteScript(script) + "' 2>&1 >/dev/null");
    EXPECT_EQ(quiet.output, "");
}

TEST_F(ShellTest, ALineLongerThan16MiBIsSkippedWithoutBeingHeldAndTheNextLinesRun) {
    // 256 MiB of text in one line, piped, so that no file holds it either.
    const std::string script =
        "{ printf 'open m MSR QL-80_MSR\\nm DirectIO 1 1 \"'; "
        "head -c 268435456 /dev/zero | tr '\\0' x; "
        "printf '\"\\nm get TracksToRead\\n'; } | ";
    // The dash names standard input as the script. The long line is 268435456 bytes, 16 times the
    // limit of 16777216.
    const auto result = RunCommand(script + Shell() + " -");
    // RUSAGE_CHILDREN covers all children waited for so far, including those of tests run earlier
    // in this process. Its ru_maxrss is the largest single process, not a sum, and Linux gives it
    // in KiB, so the bound of 256 * 1024 below is 256 MiB, the length of the line.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // The status of a pipeline is that of its last command, here the shell, and the skipped line
    // makes it 1.
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = Lines(result.output);
    ASSERT_EQ(lines.size(), 4u) << result.output.substr(0, 500);
    EXPECT_NE(lines[0].find(R"("call":"Open","args":["QL-80_MSR"],"result":0)"), std::string::npos);
    EXPECT_EQ(
        lines[1].substr(0, 200),  // not all of a line that was run after all
        R"({"error":"the line is longer than 16777216 bytes (16 MiB) and was skipped","line":2})");
    EXPECT_NE(lines[2].find(R"({"dev":"m","get":"TracksToRead","value":)"), std::string::npos);
    EXPECT_NE(lines[3].find(R"("call":"Close")"), std::string::npos);
    // The largest process of the run (the shell) held less than the line: about the bound
    // and its libraries (a sanitizer's shadow memory adds up to four times the bound), where
    // reading and running the whole line took about 16 times its size.
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KiB";
}

// A card swiped while the shell runs a script from its standard input: the shell prints the
// account number only masked, whether it is read as a property or retrieved with
// RetrieveCardProperty.
TEST_F(ShellTest, CardDataIsMaskedInPropertiesAndRetrievedValues) {
    using namespace std::chrono_literals;
    // The repeated digits matter to the last check of this test, which searches for a long run of
    // them.
    const std::string account = "4111111111111111";
    qlpos::sim::CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartTcp());
    ASSERT_NO_FATAL_FAILURE(qlpos::test::PointDemoPrinterAt(printer.TcpPort()));

    // The shell runs as a child on pipes, because the swipe has to fall between two parts of the
    // script; a script file would run through without waiting for it.
    qlpos::test::CChildProcess shell(Shell(), {});
    ASSERT_TRUE(shell.Running());
    ASSERT_TRUE(
        shell.Write("open m MSR QL-80_MSR\nm ClaimDevice 1000\n"
                    "m set DataEventEnabled 1\nm set DeviceEnabled 1\n"));
    // Waits until the simulated printer has received the command that follows enabling the reader.
    // A swipe sent earlier could arrive before the shell is ready for a card.
    ASSERT_TRUE(printer.WaitForCommands("msr-read-mode", 1, 10s));
    ASSERT_TRUE(printer.Swipe("B" + account + "^DOE/JOHN^2512101", account + "=2512101",
                              "0112345678901234567890"));
    // The shell takes the card while it pumps its messages, which it does in `wait`.
    std::vector<std::string> lines;
    // Limits the whole wait for the event, so a shell that never reports the card fails the test
    // instead of blocking it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool data = false;
    // Each round asks for a short wait and then reads until ReadLine gives nothing within 100 ms.
    // The first rounds also collect the answers to the setup lines.
    while (!data && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(shell.Write("wait 20\n"));
        for (std::string line = shell.ReadLine(100ms); !line.empty();
             line = shell.ReadLine(100ms)) {
            // Once seen, the event stays noted while the rest of the round is read. Every line is
            // kept, so the final check covers the event lines too.
            data = data || line.find(R"("event":"DataEvent")") != std::string::npos;
            lines.push_back(line);
        }
    }
    // Without the event there is no card data to read, so the test stops here and shows what the
    // shell printed.
    ASSERT_TRUE(data) << ::testing::PrintToString(lines);
    // RetrieveCardProperty wants the reader enabled, and each card disables it.
    ASSERT_TRUE(
        shell.Write("m set DeviceEnabled 1\nm get AccountNumber\n"
                    "m RetrieveCardProperty \"AccountNumber\" \"\"\n"
                    "m get Track2Data\nclose m\n"));
    // The end of the input lets the shell finish, and the loop then drains its remaining lines
    // until ReadLine returns an empty one.
    shell.CloseInput();
    for (std::string line = shell.ReadLine(10s); !line.empty(); line = shell.ReadLine(10s))
        lines.push_back(line);

    // Twelve stars and the last four digits, as long as the 16-digit account.
    const std::string masked = "************1111";
    // Searches all lines instead of fixed positions, since the number of wait rounds, and with it
    // the place of the event, varies between runs.
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(R"({"dev":"m","get":"AccountNumber","value":")" + masked + R"("})"));
    EXPECT_TRUE(
        has(R"("call":"RetrieveCardProperty","args":["AccountNumber",""],"result":0,"pValue":")" +
            masked + R"(")"));
    // Track 2 shows no digits at all, not even the last four: 16 stars for the account, the
    // separator, and 7 for "2512101".
    EXPECT_TRUE(has(R"({"dev":"m","get":"Track2Data","value":"****************=*******"})"));
    // The account without its first four digits is a run of twelve 1s. A masked value shows at
    // most four, so a match means that unmasked digits were printed somewhere, in a result or in
    // an event.
    EXPECT_FALSE(has(account.substr(4))) << ::testing::PrintToString(lines);
}

// Status 2 sets a script that cannot be read apart from status 1, where lines of a script could
// not be run. Standard output stays empty, so a program reading the JSON lines gets none.
TEST(Shell, AMissingScriptIsReportedWithoutOutput) {
    TempDir folder;
    const auto result = RunCommand((qlpos::test::BinDir() / "qlpos-shell").string() + " '" +
                                   (folder.Path() / "none.opos").string() + "' 2>/dev/null");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
}

}  // namespace
