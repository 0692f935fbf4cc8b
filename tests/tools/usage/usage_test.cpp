// What every program says to a newcomer: its usage for --help, and, for the programs that
// need the registry store, how to create one when there is none.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// The single quotes keep a path with spaces together as one shell word; callers append the
// arguments after them.
std::string Program(const char* name) {
    return "'" + (BinDir() / name).string() + "'";
}

TEST(ToolUsage, EveryProgramAnswersHelpWithItsUsage) {
    struct Case {
        const char* program;
        const char* usage;  // the start of its usage line
    };
    const Case cases[] = {
        {"qlpos-regsvr", "usage: qlpos-regsvr [-u]"},
        {"qlpos-reg", "usage: qlpos-reg list KEY"},
        {"qlpos-shell", "usage: qlpos-shell [--trace] [SCRIPT]"},
        {"qlpos-setup", "Usage: qlpos-setup [COMMAND"},
        {"qlpos-printer-sim", "usage: qlpos-printer-sim"},
        {"qlpos-render", "usage: qlpos-render"},
        {"qlpos-bridge", "qlpos-bridge: the printer, cash drawer and card reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const CommandResult result = RunCommand(Program(c.program) + " --help 2>/dev/null");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output.rfind(c.usage, 0), 0u) << result.output;
    }
}

TEST(ToolUsage, EveryProgramAnswersVersionWithThePackages) {
    for (const char* program : {"qlpos-regsvr", "qlpos-reg", "qlpos-shell", "qlpos-setup",
                                "qlpos-printer-sim", "qlpos-render", "qlpos-bridge"}) {
        SCOPED_TRACE(program);
        const CommandResult result = RunCommand(Program(program) + " --version", true);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, std::string(program) + " " + QLPOS_PACKAGE_VERSION + "\n");
    }
}

TEST(ToolUsage, AProgramThatFindsNoStoreSaysHowToCreateOne) {
    TempDir folder;
    const std::string missing = (folder.Path() / "qlpos").string();
    const std::string store = "QLPOS_REGISTRY='" + missing + "/registry.db' ";
    const std::string commands[] = {
        store + Program("qlpos-shell") + " </dev/null",
        store + Program("qlpos-setup") + " list",
        store + Program("qlpos-reg") + " list HKLM\\\\Software",
        store + Program("qlpos-regsvr") + " '" + ServiceLibraryPath().string() + "'",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const CommandResult result = RunCommand(command, true);
        EXPECT_NE(result.output.find("there is no registry store: " + missing + "/registry.db"),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("sudo install -d -m 0755 " + missing), std::string::npos)
            << result.output;
    }
    // A list without a store is no empty list: a script must not read "no devices" from it.
    EXPECT_EQ(RunCommand(store + Program("qlpos-setup") + " list 2>/dev/null").status, 1);
}

}  // namespace
}  // namespace qlpos::test
