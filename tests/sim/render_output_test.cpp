// The virtual printer with a render folder: one PNG per cut and one for the rest at stop, and
// the log naming the PNG each command went to.
#include <gtest/gtest.h>

#include <fstream>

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
