// The virtual printer's memory stays bounded however long it runs: its queries see a window of
// the most recent bytes, commands and log entries, while its record and log files keep all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sim/virtual_printer.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/fixtures.h"

namespace qlpos::sim {
namespace {

using qlpos::test::ReadFileBytes;
using test::CHostEnd;
using test::Hex;
using test::kLimit;

std::size_t LinesOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

TEST(History, AStreamFarLongerThanTheWindowKeepsItsEndInMemoryAndAllInTheFiles) {
    qlpos::test::TempDir dir;
    PrinterOptions options;
    options.recordFile = dir.Path() / "received.bin";
    options.logFile = dir.Path() / "log.jsonl";
    options.history = {.receivedBytes = 1024, .entries = 100, .entryBytes = 16384};
    CVirtualPrinter printer(options);
    ASSERT_TRUE(printer.StartTcp());
    CHostEnd host = CHostEnd::ConnectTcp(printer.TcpPort());

    // 2000 times bold, "A", line feed and a drawer kick: 8000 commands, 80 windows' worth.
    constexpr std::size_t kRounds = 2000;
    const std::vector<BYTE> round = Hex("1B 45 01 41 0A 1B 70 00 32 32");
    std::vector<BYTE> sent;
    for (std::size_t i = 0; i < kRounds; ++i)
        sent.insert(sent.end(), round.begin(), round.end());
    const std::vector<BYTE> last = Hex("45 4E 44 0A 1B 76");  // "END", line feed, status request
    sent.insert(sent.end(), last.begin(), last.end());
    ASSERT_TRUE(host.Write(sent));
    ASSERT_TRUE(printer.WaitForCommands("status-request", 1, kLimit));

    const std::vector<BYTE> received = printer.Received();
    EXPECT_EQ(received, std::vector<BYTE>(sent.end() - 1024, sent.end()));
    const std::vector<Command> commands = printer.Commands();
    ASSERT_LE(commands.size(), 100u);
    EXPECT_EQ(commands.back().name, "status-request");
    const auto log = printer.Log();
    ASSERT_LE(log.size(), 100u);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3]["text"], "END");
    EXPECT_LE(printer.Kicks().size(), 100u);
    // Counts and waits still see everything that came, and recent bytes are still found.
    EXPECT_EQ(printer.CountCommands("drawer-kick"), kRounds);
    EXPECT_TRUE(printer.WaitForCommands("line-feed", kRounds + 1, std::chrono::milliseconds(0)));
    EXPECT_TRUE(printer.WaitForBytes(Hex("0A 1B 70 00 32 32 45 4E 44"), kLimit));
    printer.Stop();

    EXPECT_EQ(ReadFileBytes(options.recordFile).size(), sent.size());
    EXPECT_EQ(LinesOf(options.logFile), 4 * kRounds + 3);
}

TEST(History, TheDefaultBoundsHoldAgainstLargePictures) {
    CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartTcp());
    CHostEnd host = CHostEnd::ConnectTcp(printer.TcpPort());
    // Six raster images of 128 x 8191 bytes, 6 MB in all.
    constexpr std::size_t kImages = 6;
    std::vector<BYTE> image = Hex("1D 76 30 00 80 00 FF 1F");
    image.resize(image.size() + 128 * 8191, 0xA5);
    for (std::size_t i = 0; i < kImages; ++i)
        ASSERT_TRUE(host.Write(image));
    ASSERT_TRUE(host.Write(Hex("1B 76")));
    ASSERT_TRUE(printer.WaitForCommands("status-request", 1, kLimit));

    const HistoryLimits limits;
    EXPECT_EQ(printer.Received().size(), limits.receivedBytes);
    std::size_t kept = 0;
    for (const Command& command : printer.Commands())
        kept += command.bytes.size();
    EXPECT_LE(kept, limits.entryBytes);
    EXPECT_EQ(printer.CountCommands("raster-image"), kImages);
}

}  // namespace
}  // namespace qlpos::sim
