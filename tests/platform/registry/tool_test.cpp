// qlpos-reg end to end: the program run as a user would, against a temporary store.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/helpers.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

namespace fs = std::filesystem;

// Single quotes keep the shell away from backslashes and spaces.
std::string Quote(const std::string& text) {
    // A single-quoted shell string cannot hold a single quote, so each one closes the string, adds
    // an escaped quote and opens a new string: a'b becomes 'a'\''b'. Everything else passes
    // through unchanged.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Each test gets a fresh fixture and so its own m_registry. The tests drive the tool as a separate
// process through the shell, then look at the result either in its output or through the registry
// calls of the test process itself.
class RegTool : public ::testing::Test {
  protected:
    // Runs qlpos-reg with the arguments; standard error is kept apart unless merged.
    CommandResult Run(const std::string& arguments, bool mergeStderr = false) {
        return RunCommand(Quote((BinDir() / "qlpos-reg").string()) + " " + arguments, mergeStderr);
    }
    // Captures standard error alone. The order of the redirections matters: standard error is
    // first pointed at the captured output, and only then is standard output discarded. The other
    // way round, both would end in /dev/null.
    CommandResult RunErr(const std::string& arguments) {
        return RunCommand(Quote((BinDir() / "qlpos-reg").string()) + " " + arguments +
                          " 2>&1 >/dev/null");
    }
    fs::path WriteFile(const std::string& name, const std::string& text) {
        const fs::path path = m_registry.Folder() / name;
        // Binary mode keeps the \r\n line ends as given. The stream is a temporary, so the file is
        // flushed and closed at the end of this statement, before the tool is started on it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    TempRegistry m_registry;
};

// Serves both as import input and as the exact text expected back from an export, so its key
// spelling, value order and blank lines must stay in the form the tool writes. It has nine lines,
// and the malformed-import test relies on that count.
constexpr char kFile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-R1]\r\n"
    "@=\"QLPOSPrinter.ServiceObject\"\r\n"
    "\"Port\"=\"COM1\"\r\n"
    "\"Timeout\"=dword:0000002a\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-R1\\Sub]\r\n"
    "\r\n";

TEST_F(RegTool, ImportListExportDelete) {
    const fs::path file = WriteFile("in.reg", kFile);
    // Both streams are merged, so the empty output checked below means that a successful import
    // prints nothing at all.
    const CommandResult imported = Run("import " + Quote(file.string()), true);
    ASSERT_EQ(imported.status, 0) << imported.output;
    EXPECT_EQ(imported.output, "");

    // Deliberately spelled in lower case and with the short root name: the lookup must ignore
    // case, while the export must still give the stored spelling and the full root name.
    const std::string key = "HKLM\\software\\oleforretail\\serviceopos\\posprinter\\ql-r1";
    const CommandResult list = Run("list " + Quote(key));
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.output.find("(Default)    REG_SZ    QLPOSPrinter.ServiceObject\n"),
              std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("Port    REG_SZ    COM1\n"), std::string::npos) << list.output;
    // The file's dword:0000002a is hexadecimal: 2 * 16 + 10 = 42, shown in both bases.
    EXPECT_NE(list.output.find("Timeout    REG_DWORD    0x2a (42)\n"), std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("\\Sub\n"), std::string::npos) << list.output;

    const CommandResult exported = Run("export " + Quote(key));
    ASSERT_EQ(exported.status, 0);
    EXPECT_EQ(exported.output, kFile);
    const fs::path out = m_registry.Folder() / "out.reg";
    ASSERT_EQ(Run("export " + Quote(key) + " " + Quote(out.string())).status, 0);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kFile);

    // The key deleted here lies several levels above the imported values, so this also covers
    // deleting a whole subtree.
    ASSERT_EQ(Run("delete " + Quote("HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail")).status, 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OLEforRetail"));
    const CommandResult gone = RunErr("list " + Quote(key));
    EXPECT_EQ(gone.status, 1);
    // The message repeats the key as it was typed, not in its stored spelling.
    EXPECT_EQ(gone.output, "qlpos-reg: " + key + ": no such key\n");
}

TEST_F(RegTool, SeesWhatTheLibraryWroteAndTheOtherWayRound) {
    WriteValue(HKEY_CLASSES_ROOT, u"Prog.Id", u"", REG_SZ, Utf16Bytes(u"Prog.Id"));
    // The command is unquoted here: C++ turns the four backslashes into two, and the shell turns
    // those into the one the tool receives.
    const CommandResult list = Run("list HKCR\\\\Prog.Id");
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(list.output, "HKEY_CLASSES_ROOT\\Prog.Id\n    (Default)    REG_SZ    Prog.Id\n");

    ASSERT_EQ(Run("import " + Quote(WriteFile("x.reg", kFile).string())).status, 0);
    // Starts at a value other than the expected 42, so a query that stores nothing cannot pass.
    DWORD timeout = 0;
    CRegKey key;
    ASSERT_EQ(
        key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-R1"),
        ERROR_SUCCESS);
    EXPECT_EQ(key.QueryDWORDValue(u"Timeout", &timeout), ERROR_SUCCESS);
    EXPECT_EQ(timeout, 42u);
}

TEST_F(RegTool, MalformedImportNamesFileAndLineAndChangesNothing) {
    const fs::path file = WriteFile("bad.reg", std::string(kFile) + "\"v\"=dword:zz\r\n");
    const CommandResult result = RunErr("import " + Quote(file.string()));
    EXPECT_EQ(result.status, 1);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(result.output.rfind("qlpos-reg: " + file.string() + ":10: ", 0), 0u) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OLEforRetail"));
}

TEST_F(RegTool, ANestingDeeperThanTheRegistryAllowsIsRefusedAtOnce) {
    // 40 KB that would make 20,000 nested keys, whose export would take 400 MB.
    std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE";
    for (int i = 0; i < 20000; ++i)
        key += "\\a";
    const fs::path file =
        WriteFile("deep.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + key + "]\r\n");
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = RunErr("import " + Quote(file.string()));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.output.rfind("qlpos-reg: " + file.string() + ":3: the key lies deeper than 512", 0),
        0u)
        << result.output;
    // The first nested level would exist if keys were created on the way down before the depth was
    // checked.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\a"));
    EXPECT_LT(elapsed, std::chrono::seconds(20));  // a generous margin: it takes milliseconds
}

TEST_F(RegTool, ExitCodesAndMessages) {
    struct Case {
        std::string arguments;
        int status;
        std::string messageStart;
    };
    // Status 2 marks a command line that makes no sense, including an unknown root key; status 1
    // marks a well-formed command that failed. Texts ending in a newline pin the whole first line,
    // the others only its beginning.
    const Case cases[] = {
        {"", 2, "qlpos-reg: no command given\n"},
        {"frobnicate", 2, "qlpos-reg: unknown command \"frobnicate\"\n"},
        {"list", 2, "qlpos-reg: list takes one KEY\n"},
        {"list HKLM HKLM", 2, "qlpos-reg: list takes one KEY\n"},
        {"export HKLM a b", 2, "qlpos-reg: export takes KEY and an optional FILE\n"},
        {"import", 2, "qlpos-reg: import takes one FILE\n"},
        {"list HKEY_CURRENT_USER\\\\X", 2, "qlpos-reg: HKEY_CURRENT_USER\\X: unknown root key"},
        {"list HKLM\\\\Missing", 1, "qlpos-reg: HKLM\\Missing: no such key\n"},
        {"export HKLM\\\\Missing", 1, "qlpos-reg: HKLM\\Missing: no such key\n"},
        {"delete HKLM\\\\Missing", 1, "qlpos-reg: HKLM\\Missing: no such key\n"},
        {"delete HKLM", 1, "qlpos-reg: HKLM: a root key cannot be deleted\n"},
        {"import /nonexistent/file.reg", 1, "qlpos-reg: /nonexistent/file.reg: cannot read"},
        // What never ends or is no file is refused at once instead of read without end.
        {"import /dev/zero", 1, "qlpos-reg: /dev/zero: not a regular file\n"},
        {"import /", 1, "qlpos-reg: /: not a regular file\n"},
        {"import - < /dev/zero", 1, "qlpos-reg: standard input: more than 64 MiB"},
    };
    for (const Case& c : cases) {
        const CommandResult result = RunErr(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_EQ(result.output.rfind(c.messageStart, 0), 0u)
            << c.arguments << " said: " << result.output;
    }
    // Help that was asked for is a success and goes to standard output, unlike the messages above.
    const CommandResult help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: qlpos-reg list KEY"), std::string::npos);
}

TEST_F(RegTool, ReportsAReadOnlyStore) {
    // Gives the listing something to find, and the store a file whose permissions can be changed
    // below.
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ro", u"v", REG_DWORD, DwordBytes(1));
    RegResetStore();
    const fs::path file = WriteFile("in.reg", kFile);
    const auto saved = fs::status(m_registry.StorePath()).permissions();
    fs::permissions(m_registry.StorePath(), fs::perms::owner_read);
    const CommandResult imported = RunErr("import " + Quote(file.string()));
    const CommandResult listed = Run("list HKLM\\\\SOFTWARE\\\\Ro");
    // Restored before any result is checked and before the fixture is torn down. Both commands
    // must have run by now, since they are meant to see the read-only store.
    fs::permissions(m_registry.StorePath(), saved);
    EXPECT_EQ(imported.status, 1);
    EXPECT_NE(imported.output.find("access denied"), std::string::npos) << imported.output;
    // Reading needs no write access, so a listing still succeeds where the import is denied.
    EXPECT_EQ(listed.status, 0);
}

TEST_F(RegTool, ImportsFromStandardInput) {
    const fs::path file = WriteFile("in.reg", kFile);
    // The shell opens the file, and the tool sees only "-" and its standard input.
    const CommandResult result = Run("import - < " + Quote(file.string()), true);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\OLEforRetail"));
}

}  // namespace
}  // namespace qlpos::test
