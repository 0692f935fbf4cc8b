// Where the built programs and libraries look for the libraries they need: only in fixed
// folders (absolute, or beside themselves through $ORIGIN), never in the folder they are
// started from, where anyone could leave a library of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/elf_search_path.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

namespace fs = std::filesystem;

// Programs that need libsqlite3.so.0 through the platform library.
constexpr const char* kPrograms[] = {"qlpos-shell",  "qlpos-reg",         "qlpos-regsvr",
                                     "qlpos-render", "qlpos-printer-sim", "qlpos-setup"};

TEST(RunPath, EveryBuiltProgramAndLibrarySearchesOnlyFixedFolders) {
    std::set<std::string> checked;
    for (const fs::directory_entry& entry : fs::directory_iterator(BinDir())) {
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        const auto paths = ReadElfSearchPath(entry.path());
        if (!paths)
            continue;
        checked.insert(entry.path().filename().string());
        EXPECT_EQ(UnfixedEntries(*paths), std::vector<std::string>{}) << entry.path().filename();
    }
    for (const char* file : kPrograms)
        EXPECT_TRUE(checked.contains(file)) << file;
    EXPECT_TRUE(checked.contains(fs::canonical(BinDir() / "libqlpos-platform.so.1").filename()));
    EXPECT_TRUE(checked.contains(fs::canonical(ServiceLibraryPath()).filename()));
}

TEST(RunPath, ALibraryLeftInTheWorkingFolderIsNotLoaded) {
    TempDir folder;
    std::ofstream(folder.Path() / "libsqlite3.so.0") << "not a library\n";
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const std::string run = "'" + (BinDir() / program).string() + "' --help";
        const CommandResult result =
            RunCommand("cd '" + folder.Path().string() + "' && " + run, true);
        EXPECT_EQ(result.status, 0) << result.output;
        // The planted file breaks any program that does search there.
        EXPECT_EQ(
            RunCommand("LD_LIBRARY_PATH='" + folder.Path().string() + "' " + run + " 2>/dev/null")
                .status,
            127);
    }
}

}  // namespace
}  // namespace qlpos::test
