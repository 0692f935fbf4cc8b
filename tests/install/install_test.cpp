// The installed package: cmake --install into a temporary prefix puts every part where it
// belongs, the installed programs run from there, registering the installed service library
// records the models folder, the README's application, built through pkg-config against
// the prefix, prints on the virtual printer, and the README's other examples compile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/virtual_printer.h"
#include "tests/support/elf_search_path.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The program of the README's "Writing an application" section, as printed there.
std::string ReadmeApplication() {
    const std::string readme = ReadFileBytes(SourceDir() / "README.md");
    const size_t section = readme.find("## Writing an application");
    const size_t start = readme.find("```cpp\n", section);
    const size_t end = readme.find("```\n", start + 7);
    if (section == std::string::npos || start == std::string::npos || end == std::string::npos)
        return {};
    return readme.substr(start + 7, end - start - 7);
}

// The section's other examples, each a piece of a program (functions without main).
std::vector<std::string> ReadmeExamples() {
    const std::string readme = ReadFileBytes(SourceDir() / "README.md");
    const size_t section = readme.find("## Writing an application");
    const size_t next = readme.find("\n## ", section + 1);
    std::vector<std::string> examples;
    size_t start = readme.find("```cpp\n", section);
    while (start != std::string::npos && start < next) {
        const size_t end = readme.find("```\n", start + 7);
        if (end == std::string::npos)
            break;
        examples.push_back(readme.substr(start + 7, end - start - 7));
        start = readme.find("```cpp\n", end + 4);
    }
    if (!examples.empty())
        examples.erase(examples.begin());  // the application itself
    return examples;
}

// One install of the build tree into a temporary prefix, with its own registry store.
class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const CommandResult install =
            RunCommand(std::string(QLPOS_CMAKE_COMMAND) + " --install " + Quoted(QLPOS_BUILD_DIR) +
                           " --prefix " + Quoted(Prefix()),
                       true);
        ASSERT_EQ(install.status, 0) << install.output;
    }

    // The README's program, built through pkg-config against the prefix.
    void BuildReadmeApplication(const fs::path& app) {
        const fs::path source = m_folder.Path() / "hello.cpp";
        const std::string program = ReadmeApplication();
        ASSERT_NE(program, "") << "the README shows no program";
        std::ofstream(source) << program;
        const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quoted(LibDir() / "pkgconfig") + " " +
                                      QLPOS_PKG_CONFIG + " --cflags --libs qlpos-controls";
        const CommandResult built =
            RunCommand(std::string(QLPOS_APP_COMPILER) + " " + QLPOS_APP_FLAGS + " -std=c++20 " +
                           Quoted(source) + " $(" + pkgConfig + ") -Wl,-rpath," + Quoted(LibDir()) +
                           " -o " + Quoted(app),
                       true);
        ASSERT_EQ(built.status, 0) << built.output;
    }

    fs::path Prefix() const { return m_folder.Path() / "prefix"; }
    fs::path Bin(const std::string& program) const { return Prefix() / "bin" / program; }
    fs::path LibDir() const { return Prefix() / QLPOS_INSTALL_LIBDIR; }

    TempDir m_folder;
    TempRegistry m_registry;
};

TEST_F(InstallTest, PutsEveryPartWhereItBelongs) {
    const std::string lib = QLPOS_INSTALL_LIBDIR;
    const char* const parts[] = {"bin/qlpos-regsvr",
                                 "bin/qlpos-reg",
                                 "bin/qlpos-shell",
                                 "bin/qlpos-setup",
                                 "bin/qlpos-printer-sim",
                                 "bin/qlpos-render",
                                 "include/qlpos/controls/controls.h",
                                 "include/qlpos/platform/opos/opos.h",
                                 "share/qlpos/models/QLP-D70.ini",
                                 "lib/udev/rules.d/60-qlpos-usb-printer.rules"};
    for (const char* part : parts)
        EXPECT_TRUE(fs::is_regular_file(Prefix() / part)) << part;
    // Each shared library carries its interface version; the plug-in is found by its name.
    for (const char* library :
         {"libqlpos-platform.so", "libQLPOSPrinter.so", "libqlpos-controls.so"}) {
        EXPECT_TRUE(fs::is_regular_file(LibDir() / (std::string(library) + ".1"))) << library;
        EXPECT_TRUE(fs::is_symlink(LibDir() / library)) << library;
    }
    EXPECT_TRUE(fs::is_regular_file(LibDir() / "pkgconfig/qlpos-controls.pc"));
    // The platform's Windows stand-ins and the control objects' COM plumbing stay in the
    // package: an application never includes them.
    for (const char* internal :
         {"include/qlpos/platform/automation", "include/qlpos/platform/base",
          "include/qlpos/platform/sync", "include/qlpos/platform/window",
          "include/qlpos/controls/event_sink.h", "include/qlpos/controls/host_thread.h",
          "include/qlpos/controls/method_info.h", "include/qlpos/controls/service_object.h"})
        EXPECT_FALSE(fs::exists(Prefix() / internal)) << internal;
    EXPECT_FALSE(fs::exists(LibDir() / "libqlpos-ui-qt.so.1"));

    // The programs find their libraries from where they were installed, and each says how
    // it is used.
    for (const char* program : {"qlpos-regsvr", "qlpos-reg", "qlpos-shell", "qlpos-setup",
                                "qlpos-printer-sim", "qlpos-render"}) {
        const CommandResult help = RunCommand(Quoted(Bin(program)) + " --help", true);
        EXPECT_EQ(help.status, 0) << program << ": " << help.output;
        EXPECT_NE(help.output.find("sage: "), std::string::npos) << program << ": " << help.output;
    }
}

TEST_F(InstallTest, InstalledFilesFindTheirLibrariesOnlyInFixedFolders) {
    int elfFiles = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Prefix())) {
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        if (const auto paths = ReadElfSearchPath(entry.path())) {
            ++elfFiles;
            EXPECT_EQ(UnfixedEntries(*paths), std::vector<std::string>{}) << entry.path();
        }
    }
    EXPECT_GE(elfFiles, 9);  // six programs and three libraries at least
    // A library left in the folder a program starts from is not loaded.
    std::ofstream(m_folder.Path() / "libsqlite3.so.0") << "not a library\n";
    for (const char* program : {"qlpos-shell", "qlpos-reg"}) {
        const CommandResult help = RunCommand(
            "cd " + Quoted(m_folder.Path()) + " && " + Quoted(Bin(program)) + " --help", true);
        EXPECT_EQ(help.status, 0) << program << ": " << help.output;
    }
}

#ifdef QLPOS_PYTHON_INSTALL_DIR
// The installed Python module imports from a folder of its own given on PYTHONPATH, and its
// compiled part loads the package's libraries from the prefix, not from the build tree.
TEST_F(InstallTest, ThePythonModuleImportsFromThePrefixWithItsLibraries) {
    const fs::path folder = Prefix() / QLPOS_PYTHON_INSTALL_DIR;
    EXPECT_TRUE(fs::is_regular_file(folder / "qlpos/__init__.py"));
    EXPECT_TRUE(fs::is_regular_file(folder / "qlpos/__init__.pyi"));
    const std::string script =
        "import qlpos\n"
        "print(qlpos.__file__)\n"
        "print(qlpos.POSPrinter().ControlObjectVersion)\n"
        "print([l.split()[-1] for l in open('/proc/self/maps') if 'libqlpos-controls' in l][0])\n";
    std::ofstream(m_folder.Path() / "import.py") << script;
    const CommandResult ran = RunCommand(
        "cd " + Quoted(m_folder.Path()) + " && " + QLPOS_PYTHON_PRELOAD +
            " PYTHONPATH=" + Quoted(folder) + " " + QLPOS_PYTHON_EXECUTABLE + " -P import.py",
        true);
    ASSERT_EQ(ran.status, 0) << ran.output;
    const std::string prefix = fs::canonical(Prefix()).string();
    EXPECT_EQ(ran.output, (folder / "qlpos/__init__.py").string() + "\n1014000\n" +
                              fs::canonical(LibDir() / "libqlpos-controls.so.1").string() + "\n")
        << prefix;
}
#endif

TEST_F(InstallTest, TheReadmesOtherExamplesCompileAgainstTheInstalledHeaders) {
    const std::vector<std::string> examples = ReadmeExamples();
    ASSERT_FALSE(examples.empty()) << "the README shows no example beside the application";
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quoted(LibDir() / "pkgconfig") + " " +
                                  QLPOS_PKG_CONFIG + " --cflags qlpos-controls";
    for (std::size_t i = 0; i < examples.size(); ++i) {
        const fs::path source = m_folder.Path() / ("example" + std::to_string(i) + ".cpp");
        std::ofstream(source) << examples[i];
        const CommandResult built =
            RunCommand(std::string(QLPOS_APP_COMPILER) + " " + QLPOS_APP_FLAGS +
                           " -std=c++20 -fsyntax-only " + Quoted(source) + " $(" + pkgConfig + ")",
                       true);
        EXPECT_EQ(built.status, 0) << examples[i] << built.output;
    }
}

TEST_F(InstallTest, AnApplicationBuiltWithPkgConfigPrintsOnTheVirtualPrinter) {
    // Registering the installed library records the models folder installed beside it.
    const CommandResult registered = RunCommand(
        Quoted(Bin("qlpos-regsvr")) + " " + Quoted(LibDir() / "libQLPOSPrinter.so"), true);
    ASSERT_EQ(registered.status, 0) << registered.output;
    const fs::path models = fs::canonical(Prefix() / "share/qlpos/models");
    EXPECT_NE(registered.output.find("InstDir " + models.string() + " recorded."),
              std::string::npos)
        << registered.output;
    EXPECT_NE(RunCommand(Quoted(Bin("qlpos-setup")) + " models").output.find("QLP-D70"),
              std::string::npos);

    sim::CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartTcp()) << printer.LastError();
    const CommandResult added = RunCommand(Quoted(Bin("qlpos-setup")) +
                                               " add-printer QLP-D70 --ldn ReceiptPrinter --tcp "
                                               "127.0.0.1:" +
                                               std::to_string(printer.TcpPort()),
                                           true);
    ASSERT_EQ(added.status, 0) << added.output;

    const fs::path app = m_folder.Path() / "hello";
    ASSERT_NO_FATAL_FAILURE(BuildReadmeApplication(app));

    const CommandResult ran = RunCommand(Quoted(app), true);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output, "printed\n");
    EXPECT_TRUE(printer.WaitForBytes("Hello from an OPOS application\n", std::chrono::seconds(10)));
}

// Nobody names a store: the programs and applications of a prefix of one's own use the one in
// the prefix's state folder, which is where scripts/install.sh registers; an application that
// finds none says so when the trace is on.
TEST_F(InstallTest, APrefixOfOnesOwnKeepsItsStoreInItsStateFolder) {
    const std::string unnamed = "env -u QLPOS_REGISTRY ";
    const fs::path store = Prefix() / "var/registry.db";
    const fs::path app = m_folder.Path() / "hello";
    ASSERT_NO_FATAL_FAILURE(BuildReadmeApplication(app));

    const CommandResult silent = RunCommand(unnamed + Quoted(app), true);
    EXPECT_EQ(silent.status, 1) << silent.output;
    EXPECT_EQ(silent.output.find("registry store"), std::string::npos) << silent.output;
    const CommandResult traced = RunCommand(unnamed + "QLPOS_TRACE=1 " + Quoted(app), true);
    EXPECT_EQ(traced.status, 1) << traced.output;
    EXPECT_NE(traced.output.find("qlpos store: there is no registry store: " + store.string() +
                                 " does not exist, nor its folder " + store.parent_path().string()),
              std::string::npos)
        << traced.output;

    fs::create_directories(store.parent_path());  // as scripts/install.sh does
    const CommandResult registered = RunCommand(
        unnamed + Quoted(Bin("qlpos-regsvr")) + " " + Quoted(LibDir() / "libQLPOSPrinter.so"),
        true);
    ASSERT_EQ(registered.status, 0) << registered.output;
    EXPECT_TRUE(fs::is_regular_file(store));
    sim::CVirtualPrinter printer;
    ASSERT_TRUE(printer.StartTcp()) << printer.LastError();
    const CommandResult added = RunCommand(unnamed + Quoted(Bin("qlpos-setup")) +
                                               " add-printer QLP-D70 --ldn ReceiptPrinter --tcp "
                                               "127.0.0.1:" +
                                               std::to_string(printer.TcpPort()),
                                           true);
    ASSERT_EQ(added.status, 0) << added.output;
    // Now the trace names the store the application found, and says nothing of a missing one.
    const CommandResult ran = RunCommand(unnamed + "QLPOS_TRACE=1 " + Quoted(app), true);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("qlpos store: using the registry store " + store.string() + "\n"),
              std::string::npos)
        << ran.output;
    EXPECT_EQ(ran.output.find("there is no registry store"), std::string::npos) << ran.output;
    EXPECT_TRUE(ran.output.ends_with("\nprinted\n")) << ran.output;
}

// An application that includes X11 and Qt before the package, declares the Windows names for
// itself and chooses its own language standard builds against the installed headers with every
// warning an error: they declare nothing outside namespace opos but the OPOS constants, and
// the pkg-config file leaves the standard to the application.
TEST_F(InstallTest, TheInstalledHeadersBuildAfterX11AndQtUnderTheApplicationsOwnStandard) {
    const fs::path source = m_folder.Path() / "hygiene.cpp";
    // Qt itself must come before X11's macros (Bool, Status); the package after both.
    std::ofstream(source) << R"(#include <QtCore>
#include <X11/Xlib.h>

#include "controls/controls.h"

// Names of the Windows API an application may well use for itself.
typedef unsigned char BYTE;
using DWORD = unsigned long long;
struct BOOL {};
struct HRESULT {};
struct VARIANT {};
struct IDispatch {};
struct MSG {};
enum { TRUE = 2, FALSE = 3 };

static_assert(__cplusplus > 202002L, "the application's own standard");

int main() {
    opos::POSPrinter printer;
    opos::CashDrawer drawer(opos::Threading::CallerThread);
    opos::MSR msr;
    Display* display = nullptr;
    const QString name = QStringLiteral("ReceiptPrinter");
    const opos::Long result = printer.Open(name.toStdU16String());
    opos::PumpMessages();
    return display == nullptr && result != OPOS_SUCCESS && !drawer.IsOpen() && !msr.IsOpen() ? 0 : 1;
}
)";
    const fs::path app = m_folder.Path() / "hygiene";
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quoted(LibDir() / "pkgconfig") + " " +
                                  QLPOS_PKG_CONFIG + " --cflags --libs qlpos-controls Qt6Core x11";
    const CommandResult built = RunCommand(
        std::string(QLPOS_APP_COMPILER) + " " + QLPOS_APP_FLAGS +
            " -std=c++2b -fPIC -Wall -Wextra -pedantic -Werror " + Quoted(source) + " $(" +
            pkgConfig + ") -Wl,-rpath," + Quoted(LibDir()) + " -o " + Quoted(app),
        true);
    EXPECT_EQ(built.status, 0) << built.output;
}

}  // namespace
}  // namespace qlpos::test
