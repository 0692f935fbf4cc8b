// The virtual printer with a render folder: one PNG per cut and one for the rest at stop, and
// the log naming the PNG each command went to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sim/render/sheet.h"
#include "sim/virtual_printer.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/fixtures.h"

namespace qlpos::sim {
namespace {

using test::CHostEnd;
using test::Hex;
using test::kLimit;

TEST(RenderOutput, EachCutWritesAPngAndTheLogNamesIt) {
    qlpos::test::TempDir dir;
    PrinterOptions options;
    options.renderDir = dir.Path() / "receipts";
    options.render.paperWidth = 384;
    CVirtualPrinter printer(options);
    ASSERT_TRUE(printer.StartTcp());
    CHostEnd host = CHostEnd::ConnectTcp(printer.TcpPort());
    ASSERT_TRUE(host.Write(Hex("48 69 0A 1D 56 00 1B 74 0E 80 0A 1B 76")));
    ASSERT_TRUE(printer.WaitForCommands("status-request", 1, kLimit));
    printer.Stop();

    const std::vector<std::filesystem::path> files = printer.RenderedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], options.renderDir / "receipt-0001.png");
    EXPECT_EQ(files[1], options.renderDir / "receipt-0002.png");
    for (const auto& file : files) {
        render::Sheet sheet;
        std::string error;
        ASSERT_TRUE(render::ReadPng(file.string(), &sheet, &error)) << error;
        EXPECT_GT(sheet.width, 384);
    }
    const auto log = printer.Log();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0]["png"], "receipt-0001.png");  // "Hi"
    EXPECT_EQ(log[2]["cmd"], "cut");
    EXPECT_EQ(log[2]["png"], "receipt-0001.png");  // the cut ends the first receipt
    EXPECT_EQ(log[4]["text"], "\u20ac");
    EXPECT_EQ(log[4]["png"], "receipt-0002.png");
}

// Streams whose receipts end in ways that leave little or nothing on the paper: whatever the
// log file names must be among the files written, and nothing else is written.
TEST(RenderOutput, EveryPngTheLogNamesIsWritten) {
    struct Row {
        const char* name;
        const char* stream;  // a status request follows, so the test knows it all arrived
        std::size_t files;
    };
    const Row rows[] = {
        {"nothing printed after the last cut: settings of the driver's reset",
         "48 69 0A 1D 56 00 1B 61 30 1D 21 00 1B 45 30", 1},
        {"no content at all, only settings", "1B 40 1B 74 00 1B 61 31", 0},
        {"a cut right after a cut", "48 69 0A 1D 56 00 1D 56 00", 2},
        {"a line dropped by a reset before its line feed", "48 69 1B 40", 1},
        {"a page drawn and never printed", "1B 4C 48 69", 1},
        {"a drawer kick after the last cut", "48 69 0A 1D 56 00 1B 70 00 32 32", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qlpos::test::TempDir dir;
        PrinterOptions options;
        options.renderDir = dir.Path() / "receipts";
        options.logFile = dir.Path() / "log.jsonl";
        CVirtualPrinter printer(options);
        ASSERT_TRUE(printer.StartTcp());
        CHostEnd host = CHostEnd::ConnectTcp(printer.TcpPort());
        std::vector<BYTE> stream = Hex(row.stream);
        stream.insert(stream.end(), {0x1B, 0x76});
        ASSERT_TRUE(host.Write(stream));
        ASSERT_TRUE(printer.WaitForCommands("status-request", 1, kLimit));
        printer.Stop();

        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(options.renderDir))
            written.insert(entry.path().filename().string());
        EXPECT_EQ(written.size(), row.files);
        EXPECT_EQ(printer.RenderedFiles().size(), row.files);
        std::ifstream log(options.logFile);
        std::string line;
        std::size_t records = 0;
        while (std::getline(log, line)) {
            ++records;
            const auto entry = nlohmann::ordered_json::parse(line);
            if (entry.contains("png")) {
                EXPECT_TRUE(written.contains(entry["png"].get<std::string>())) << line;
            }
        }
        EXPECT_GT(records, 0u);
    }
}

TEST(RenderOutput, AnUncreatableFolderRefusesToStart) {
    qlpos::test::TempDir dir;
    std::ofstream(dir.Path() / "file") << "x";
    PrinterOptions options;
    options.renderDir = dir.Path() / "file" / "receipts";
    CVirtualPrinter printer(options);
    EXPECT_FALSE(printer.StartTcp());
    EXPECT_NE(printer.LastError().find("receipts"), std::string::npos);
}

}  // namespace
}  // namespace qlpos::sim
