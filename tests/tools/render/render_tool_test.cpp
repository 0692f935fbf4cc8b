// qlpos-render on recorded streams: the files it writes and lists, the model file's width,
// and its refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "sim/render/sheet.h"
#include "tests/support/fixtures.h"
#include "tests/support/hex.h"

namespace {

using qlpos::test::BinDir;
using qlpos::test::RunCommand;
using qlpos::test::TempDir;

std::string Tool() {
    return (BinDir() / "qlpos-render").string();
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before the tool starts on it.
void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The recorded job is a line "A", a cut (1D 56 00) and a line "B". The cut ends the first receipt,
// so what follows it has to land in a second picture.
TEST(RenderTool, OnePictureAReceiptNamedAfterTheOutput) {
    TempDir dir;
    WriteBytes(dir.Path() / "job.bin", qlpos::test::Hex("41 0A 1D 56 00 42 0A"));
    const auto result = RunCommand(Tool() + " " + (dir.Path() / "job.bin").string() + " -o " +
                                   (dir.Path() / "out.png").string());
    ASSERT_EQ(result.status, 0);
    // The tool lists each written file on a line of its own. The first keeps the name given with
    // -o, the second gets "-2" before the extension.
    EXPECT_EQ(result.output, (dir.Path() / "out.png").string() + "\n" +
                                 (dir.Path() / "out-2.png").string() + "\n");
    qlpos::sim::render::Sheet sheet;
    std::string error;
    ASSERT_TRUE(qlpos::sim::render::ReadPng((dir.Path() / "out-2.png").string(), &sheet, &error));
    // With no width option the paper is 576 dots. The picture adds the left margin on both sides
    // and the note column once.
    EXPECT_EQ(sheet.width,
              576 + 2 * qlpos::sim::render::PaperLeft() + qlpos::sim::render::kNoteWidth);
}

// RecLineChars counts characters, not dots: 32 characters come out as 384 dots, 12 for each.
// Without a model file the width stays 576, and --width gives the dots directly.
TEST(RenderTool, TheModelFileGivesThePaperWidth) {
    TempDir dir;
    WriteBytes(dir.Path() / "job.bin", qlpos::test::Hex("41 0A"));
    std::ofstream(dir.Path() / "model.ini") << "[POSPRINTER]\nRecLineChars=32\n";
    // Gives the paper width of one run in dots. A gtest ASSERT cannot be used in a lambda that
    // returns a value, so a failed run or an unreadable picture gives -1, which matches no
    // expected width and fails the comparison.
    auto width = [&](const std::string& options) {
        const auto result =
            RunCommand(Tool() + " " + options + " " + (dir.Path() / "job.bin").string() + " -o " +
                       (dir.Path() / "w.png").string());
        qlpos::sim::render::Sheet sheet;
        std::string error;
        if (result.status != 0 ||
            !qlpos::sim::render::ReadPng((dir.Path() / "w.png").string(), &sheet, &error))
            return -1;
        // Takes the margins and the note column off again, so that the expectations can be written
        // in plain paper dots.
        return sheet.width - 2 * qlpos::sim::render::PaperLeft() - qlpos::sim::render::kNoteWidth;
    };
    EXPECT_EQ(width(""), 576);
    EXPECT_EQ(width("--model " + (dir.Path() / "model.ini").string()), 384);
    EXPECT_EQ(width("--width 432"), 432);
}

// Status 2 answers a command line that cannot be carried out, including one that names a file that
// does not exist. Status 1 answers an input that was found but holds nothing to print.
TEST(RenderTool, RefusesWhatItCannotDo) {
    TempDir dir;
    WriteBytes(dir.Path() / "job.bin", qlpos::test::Hex("41 0A"));
    WriteBytes(dir.Path() / "empty.bin", {});
    const std::string job = (dir.Path() / "job.bin").string();
    const std::string out = " -o " + (dir.Path() / "x.png").string();
    const std::pair<std::string, int> rows[] = {
        {job, 2},                                          // no output named
        {(dir.Path() / "missing.bin").string() + out, 2},  // no such input
        {"--width 5 " + job + out, 2},                     // too narrow
        {"--width 576 --model m.ini " + job + out, 2},     // both
        {"--dbcs 1252 " + job + out, 2},                   // not a double-byte table
        {"--model " + (dir.Path() / "none.ini").string() + " " + job + out, 2},
        {(dir.Path() / "empty.bin").string() + out, 1},  // prints nothing
    };
    // The rows share one folder and one output name, so each has to be refused by its own
    // arguments; SCOPED_TRACE names the row that was not.
    for (const auto& [arguments, status] : rows) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunCommand(Tool() + " " + arguments + " 2>/dev/null").status, status);
    }
}

TEST(RenderTool, ReadsOnlyRegularFilesOfBoundedSize) {
    TempDir dir;
    const auto path = [&](const char* name) { return (dir.Path() / name).string(); };
    WriteBytes(dir.Path() / "job.bin", qlpos::test::Hex("41 0A"));
    std::ofstream(path("model.ini")) << "[POSPRINTER]\nRecLineChars=32\n";
    // Opening a FIFO for reading normally blocks until a writer comes, so a tool that just opened
    // its input would hang here.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);  // no writer ever opens it
    // Sparse: as big as they claim without taking the room.
    std::ofstream(path("huge.bin")).close();
    // 64 << 20 is 67108864 bytes, so the file is exactly one byte over the limit that the message
    // names.
    std::filesystem::resize_file(path("huge.bin"), (std::uintmax_t{64} << 20) + 1);
    std::ofstream(path("huge.ini")).close();
    // One byte over 1 MiB (1048576): the model file has a much lower limit than the job.
    std::filesystem::resize_file(path("huge.ini"), (std::uintmax_t{1} << 20) + 1);
    const std::string job = path("job.bin");
    const std::string out = " -o " + path("x.png");
    struct Case {
        std::string arguments;
        std::string message;
    };
    // Each unfit kind of file is tried both as the job and as the model file. The model cases pass
    // a good job, so only the model can be the reason for the refusal.
    const Case cases[] = {
        {"/dev/zero" + out, "/dev/zero is not a regular file"},
        {dir.Path().string() + out, dir.Path().string() + " is a folder, not a file"},
        {path("fifo") + out, path("fifo") + " is not a regular file"},
        {path("huge.bin") + out, path("huge.bin") + " is larger than 64 MiB"},
        {"--model /dev/zero " + job + out, "the model file /dev/zero is not a regular file"},
        {"--model " + dir.Path().string() + " " + job + out,
         "the model file " + dir.Path().string() + " is a folder"},
        {"--model " + path("fifo") + " " + job + out,
         "the model file " + path("fifo") + " is not a regular file"},
        {"--model " + path("huge.ini") + " " + job + out,
         "the model file " + path("huge.ini") + " is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The watchdog turns a hang into a failure (status 124) instead of a stuck suite.
        const auto result = RunCommand("timeout -k 5 20 " + Tool() + " " + c.arguments, true);
        EXPECT_EQ(result.status, 1) << result.output;
        // rfind with position 0 can match only at the very start, which makes this a prefix test;
        // text after the message is allowed.
        EXPECT_EQ(result.output.rfind("qlpos-render: " + c.message, 0), 0u) << result.output;
        // One newline means one line of output: no usage text and no second error after the
        // refusal.
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
    // The regular files beside them still render.
    EXPECT_EQ(RunCommand(Tool() + " --model " + path("model.ini") + " " + job + out).status, 0);
}

}  // namespace
