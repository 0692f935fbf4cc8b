// The command line: each command once with what it writes and prints, the refusals with the
// window's messages and their exit status, and Check Health through the control objects on
// the virtual printer (the window's Check Health too).
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/automation/com.h"
#include "platform/opos/opos.h"
#include "platform/trace/trace.h"
#include "setup/cli.h"
#include "sim/virtual_printer.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Runs the setup command line in process through setup::RunCommandLine, or as the built
// qlpos-setup program, and compares exit status, printed text and the registry values left behind.
// Qlpos packs one in-process run into an Outcome. Several tests are tables whose cases run in
// order against one store, so an entry saved by an earlier case decides the key, refusal or
// listing a later case gets. CheckHealth first registers the service library, starts a virtual
// printer on TCP and adds a printer and a drawer, so its checks reach the devices through entries
// that the command line itself wrote.
struct Outcome {
    // No test expects -1, so an Outcome that was never filled in cannot pass for a finished run.
    int status = -1;
    std::string out;
    std::string err;
};

class CommandLine : public SetupTest {
  protected:
    // The arguments start with the command itself, not with a program name. Both streams are local
    // to the call, so an Outcome holds the text of its own run only.
    static Outcome Qlpos(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        Outcome run;
        run.status = setup::RunCommandLine(args, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }
};

TEST_F(CommandLine, AddsListsEditsAndRemovesWhatTheWindowWould) {
    EXPECT_EQ(Qlpos({"models"}).out, "QLP-D70\nQLP-D73\nQLP-K51\nQLP-T10\n");
    // The model is typed in lower case, yet the key printed is QLP-D70: the lookup ignores case
    // and the entry takes the model's own spelling.
    Outcome run = Qlpos({"add-printer", "qlp-d70", "--ldn", "FRONT", "--tcp", "10.0.0.5:9100"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QLP-D70\n");
    // The key QLP-D70 is taken by the add before, so this one becomes QLP-D70(1). The printed key
    // is how a script learns the name, and the MSR below is added to the printer by it.
    EXPECT_EQ(Qlpos({"add-printer", "QLP-D70", "--serial", "COM2", "--baud", "115200", "--parity",
                     "even", "--bluetooth"})
                  .out,
              "QLP-D70(1)\n");
    EXPECT_EQ(Qlpos({"add-drawer", "QLP-D70", "--pin", "5", "--pulse-on", "200"}).out, "QLStdCD\n");
    EXPECT_EQ(
        Qlpos({"add-msr", "QLP-D70(1)", "--tracks", "23", "--wait", "250", "--ldn", "CARDS"}).out,
        "QLP-D70(1)_MSR\n");
    // The classes come in a fixed order: printers, cash drawers, MSRs. An entry without an LDN
    // still ends in a tab, so each line splits into three fields.
    EXPECT_EQ(Qlpos({"list"}).out,
              "POSPrinter\tQLP-D70\tFRONT\nPOSPrinter\tQLP-D70(1)\t\n"
              "CashDrawer\tQLStdCD\t\nMSR\tQLP-D70(1)_MSR\tCARDS\n");
    // Checks what is stored rather than what was typed. Interface 2 is the TCP/IP choice here, and
    // the edit to --serial further down turns it into 0.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"IPPort"), "9100");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Interface"), "2");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(1)"), u"Parity"), "Even");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(1)"), u"Bluetooth"), "1");
    // This printer was added with --serial, so no address was given; the entry still holds the
    // default one, as an entry made in the window does.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(1)"), u"IPAddr"), "192.168.0.1");
    // The stored number is not the pin: --pin 5 is kept as 1. In the same way --tracks 23 is kept
    // as DeviceTrack 1 on the next line.
    EXPECT_EQ(Value(DrawerPath(u"QLStdCD"), u"PinNo"), "1");
    EXPECT_EQ(Value(MsrPath(u"QLP-D70(1)_MSR"), u"DeviceTrack"), "1");

    EXPECT_EQ(Qlpos({"edit", "QLStdCD", "--ldn", "TILL", "--pulse-off", "50"}).status, 0);
    EXPECT_EQ(Value(DrawerPath(u"QLStdCD"), u"PulseOffTime"), "50");
    // An LDN lives in two places: the LDN value of the entry, and a value of the class key that is
    // named after the LDN and holds the entry's key. Here TILL leads to QLStdCD.
    EXPECT_EQ(Value(setup::kDeviceClasses[1].classKey, u"TILL"), "QLStdCD");
    // An edit touches only what its options name: the interface changes from 2 to 0 while the LDN,
    // not mentioned, stays FRONT.
    EXPECT_EQ(Qlpos({"edit", "QLP-D70", "--serial", "COM4"}).status, 0);
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Interface"), "0");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"LDN"), "FRONT");

    EXPECT_EQ(Qlpos({"remove", "QLP-D70"}).status, 0);
    // Removing the printer must also take the mapping in the class key, or FRONT would lead to an
    // entry that is gone. The drawer added for this printer stays, as the listing below shows.
    EXPECT_EQ(Value(setup::kDeviceClasses[0].classKey, u"FRONT"), "<missing>");
    EXPECT_EQ(Qlpos({"list"}).out,
              "POSPrinter\tQLP-D70(1)\t\nCashDrawer\tQLStdCD\tTILL\nMSR\tQLP-D70(1)_MSR\tCARDS\n");
}

// Ports as Linux names them, and TCP/IP printers by name, IPv6 or IPv4: what each add stores, or
// its refusal (status 1, nothing saved).
TEST_F(CommandLine, TakesDevicePathsHostNamesAndIpv6AndRefusesImpossiblePorts) {
    struct Case {
        // Appended to "add-printer QLP-T10". The second element labels the trace, so a case needs
        // an option and its value.
        std::vector<std::string> connection;
        LPCWSTR value;  // the entry's value that shows it
        std::string stored;
        std::string err;  // the refusal
    };
    const Case cases[] = {
        {{"--serial", "/dev/ttyUSB0"}, u"Port", "/dev/ttyUSB0", ""},
        {{"--serial", "/dev/rfcomm0", "--bluetooth"}, u"Port", "/dev/rfcomm0", ""},
        {{"--serial", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K7XYZ-if00-port0"},
         u"Port",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K7XYZ-if00-port0",
         ""},
        {{"--serial", "COM12345678"}, u"Port", "", "Enter no more than 10 characters."},
        {{"--tcp", "printer.local:9100"}, u"IPAddr", "printer.local", ""},
        {{"--tcp", "[fe80::1]:9100"}, u"IPAddr", "fe80::1", ""},
        {{"--tcp", "::1"}, u"IPPort", "1470", ""},
        {{"--tcp", "010.0.0.5:65535"}, u"IPAddr", "10.0.0.5", ""},
        {{"--tcp", "10.0.0.5:99999"}, u"IPPort", "", "Enter a port number from 1 to 65535."},
        {{"--tcp", "10.0.0.5:0"}, u"IPPort", "", "Enter a port number from 1 to 65535."},
        {{"--tcp", "10.0.0.256"}, u"IPAddr", "", "Enter an IPv4 or IPv6 address or a host name."},
        {{"--tcp", "999.999.1x"}, u"IPAddr", "", "Enter an IPv4 or IPv6 address or a host name."},
        {{"--tcp", "[fe80::1"}, u"IPAddr", "", "Enter an IPv4 or IPv6 address or a host name."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"add-printer", "QLP-T10"};
        args.insert(args.end(), c.connection.begin(), c.connection.end());
        SCOPED_TRACE(c.connection[1]);
        const Outcome run = Qlpos(args);
        if (!c.err.empty()) {
            EXPECT_EQ(run.status, 1);
            // Joining both streams with a bar lets one comparison prove that standard output is
            // empty and that the message is the whole of the error text.
            EXPECT_EQ(run.out + "|" + run.err, "|" + c.err + "\n");
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        // The output is the key and a newline; without the newline it is the key to look up. Each
        // accepted case adds another QLP-T10, so the key is numbered from the second on and cannot
        // be written into the table.
        const std::string key = run.out.substr(0, run.out.size() - 1);
        EXPECT_EQ(Value(PrinterPath(Utf8ToWide(key)), c.value), c.stored);
    }
    const std::string listed = Qlpos({"list"}).out;
    // Seven of the thirteen cases have no refusal text and the listing has one line for each
    // entry, so an eighth line would mean that a refused add was saved.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 7) << "only the accepted saved";
}

// What a provisioning script reads from the exit status: done, refused with nothing changed,
// bad usage, or saved in part (the key printed, so that it does not add the entry again).
TEST_F(CommandLine, TheExitStatusSaysWhetherAnythingWasSaved) {
    ASSERT_EQ(Qlpos({"add-printer", "QLP-D70", "--ldn", "FRONT", "--tcp", "10.0.0.5"}).status, 0);
    ASSERT_EQ(Qlpos({"add-printer", "QLP-T10", "--ldn", "BACK", "--serial", "COM2"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // The order matters. The USB add is refused and uses up no number, so the serial add after it
    // becomes QLP-D70(1). That add and the first edit ask for FRONT, which QLP-D70 holds, so they
    // save the rest and return 3 with the key printed. The port 70000 is a refused value and gives
    // 1, whereas an option without its value, two connections at once or a missing key are bad
    // usage and give 2. The closing list shows that a single entry was added.
    const Case cases[] = {
        {{"list"}, 0, "POSPrinter\tQLP-D70\tFRONT\nPOSPrinter\tQLP-T10\tBACK\n"},
        {{"add-printer", "QLP-D70", "--ldn", "FRONT", "--usb"}, 1, ""},
        {{"add-printer", "QLP-D70", "--ldn", "FRONT", "--serial", "COM3"}, 3, "QLP-D70(1)\n"},
        {{"edit", "QLP-T10", "--ldn", "FRONT"}, 3, "QLP-T10\n"},
        {{"edit", "QLP-T10", "--tcp", "10.0.0.5:70000"}, 1, ""},
        {{"add-printer", "QLP-D70", "--tcp"}, 2, ""},
        {{"add-printer", "QLP-D70", "--serial", "COM1", "--tcp", "10.0.0.9"}, 2, ""},
        {{"remove"}, 2, ""},
        {{"remove", "QLP-X"}, 1, ""},
        {{"list"},
         0,
         "POSPrinter\tQLP-D70\tFRONT\nPOSPrinter\tQLP-D70(1)\t\nPOSPrinter\tQLP-T10\tBACK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const Outcome run = Qlpos(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(Value(PrinterPath(u"QLP-T10"), u"LDN"), "BACK") << "the edit kept its LDN";
    // The refused edit asked for TCP/IP as well as a bad port. The interface is still 0, so
    // nothing of such an edit is written before its values have been checked.
    EXPECT_EQ(Value(PrinterPath(u"QLP-T10"), u"Interface"), "0");
    const std::string help = Qlpos({"--help"}).out;
    EXPECT_NE(help.find("3  saved in part"), std::string::npos) << help;
}

TEST_F(CommandLine, RefusesWithTheWindowsMessagesAndStatus) {
    // This entry holds the LDN and the key that the first case collides with, and it is the
    // printer that the drawer and edit cases name.
    ASSERT_EQ(Qlpos({"add-printer", "QLP-D73", "--ldn", "TILL", "--serial", "COM1"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The last field holds standard output, a bar and the error text. "till" collides with TILL
    // because LDNs are compared without regard to case. The long LDN has 21 letters, one over the
    // limit. QLP-X has no connection option either but gets the model message, so the model is
    // checked first. The "-5" after --pulse-on is read as the option's value and not as another
    // option, which is why it reaches the number check. QLStdCD does not exist because both
    // add-drawer cases were refused.
    const Case cases[] = {
        {{"add-printer", "QLP-D73", "--ldn", "till", "--serial", "COM1"},
         3,
         "QLP-D73(1)\n|Assigned LDN can't be applied because it was already exist.\n"
         "\"QLP-D73(1)\" was saved without an LDN; \"till\" is another device's.\n"},
        {{"add-printer", "QLP-D70", "--usb"}, 1, "|Assigned Quorel USB printer is not ready.\n"},
        {{"add-printer", "QLP-D70", "--ldn", "ABCDEFGHIJKLMNOPQRSTU", "--serial", "COM1"},
         1,
         "|Enter no more than 20 characters.\n"},
        {{"add-printer", "QLP-D70", "--tcp", "10.0.0.1:x"},
         1,
         "|Enter a port number from 1 to 65535.\n"},
        {{"add-printer", "QLP-D70", "--serial", "COM1", "--baud", "1200"},
         1,
         "|--baud must be one of 9600, 19200, 38400, 57600, 115200, 230400\n"},
        {{"add-printer", "QLP-X"},
         1,
         "|There is no model file for \"QLP-X\" (qlpos-setup models lists them).\n"},
        {{"add-printer", "QLP-D70"},
         2,
         "|qlpos-setup: give --serial PORT, --usb or --tcp ADDRESS[:PORT]\n"},
        {{"add-drawer", "QLP-D73", "--pulse-on", "-5"}, 1, "|Enter a positive integer.\n"},
        {{"add-drawer", "QLP-K51"},
         1,
         "|\"QLP-K51\" is no printer of a model with a drawer port.\n"},
        {{"edit", "QLStdCD"}, 1, "|There is no device entry \"QLStdCD\".\n"},
        {{"edit", "QLP-D73", "--pin", "2"}, 2, "|qlpos-setup: --pin does not apply here\n"},
        {{"frobnicate"}, 2, "|qlpos-setup: unknown command frobnicate (see qlpos-setup --help)\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = Qlpos(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(run.out + "|" + run.err, c.err) << c.args[0] << " " << c.args.back();
    }
    EXPECT_EQ(Value(PrinterPath(u"QLP-D73(1)"), u"LDN"), "") << "saved without the LDN";
    // Value gives "<no key>" when the entry itself is absent, and "<missing>" when the key is
    // there without that value.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Company"), "<no key>") << "nothing else saved";
    const Outcome help = Qlpos({"add-msr", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("add-msr PRINTER-KEY"), std::string::npos);
}

// The library registered, the virtual printer on TCP, and a drawer on it, all set up by the
// command line.
class CheckHealth : public CommandLine {
  protected:
    // The order is forced: the port is known only once StartTcp has succeeded, and the drawer can
    // only be added to a printer entry that exists. A failed ASSERT here ends SetUp, and the test
    // body is then not run.
    void SetUp() override {
        CommandLine::SetUp();
        const auto registered = RunCommand("'" + (BinDir() / "qlpos-regsvr").string() + "' '" +
                                               ServiceLibraryPath().string() + "'",
                                           true);
        ASSERT_EQ(registered.status, 0) << registered.output;
        ASSERT_TRUE(m_sim.StartTcp()) << m_sim.LastError();
        const std::string endpoint = "127.0.0.1:" + std::to_string(m_sim.TcpPort());
        ASSERT_EQ(Qlpos({"add-printer", "QLP-D70", "--tcp", endpoint}).status, 0);
        // The drawer has an LDN and the printer has none, so the tests see a device opened by its
        // LDN as well as one opened by its key.
        ASSERT_EQ(Qlpos({"add-drawer", "QLP-D70", "--ldn", "TILL"}).status, 0);
    }
    void TearDown() override {
        m_sim.Stop();
        // Lets COM unload the libraries that are no longer in use before the base fixture takes
        // its own set-up apart.
        CoFreeUnusedLibraries();
        CommandLine::TearDown();
    }
    sim::CVirtualPrinter m_sim;
};

TEST_F(CheckHealth, TheCommandChecksThroughTheControlObjectsByLdn) {
    // Added without an LDN, so its result line has no "opened as" part.
    ASSERT_EQ(Qlpos({"add-msr", "QLP-D70"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // By key or by LDN; the device is opened by its LDN when it has one.
    const Case cases[] = {
        {{"check-health", "QLStdCD", "--level", "external"},
         "CashDrawer \"QLStdCD\" (opened as \"TILL\"), external check: result 0\n"
         "Health Check: Complete Successfully\n"},
        {{"check-health", "TILL", "--level", "external"},
         "CashDrawer \"QLStdCD\" (opened as \"TILL\"), external check: result 0\n"
         "Health Check: Complete Successfully\n"},
        {{"check-health", "QLP-D70_MSR"},
         "MSR \"QLP-D70_MSR\", internal check: result 0, no CheckHealthText\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Outcome run = Qlpos(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // Only the two external drawer checks send a kick; the MSR check adds none. The commands reach
    // the virtual printer on their own time, so the test waits up to 10 seconds for the count
    // instead of reading it at once.
    EXPECT_TRUE(m_sim.WaitForCommands("drawer-kick", 2, std::chrono::seconds(10)));
    EXPECT_EQ(Qlpos({"check-health", "NOSUCH"}).err,
              "There is no device entry or LDN \"NOSUCH\".\n");
    // The key exists, so the status 2 comes from the unknown level alone.
    const Outcome missing = Qlpos({"check-health", "QLStdCD", "--level", "sideways"});
    EXPECT_EQ(missing.status, 2);
}

// A check that fails says why: the window's message, then the library's trace of the check,
// which names the address refused. The trace is off again afterwards; --trace shows it for the
// whole run.
TEST_F(CheckHealth, AFailedCheckIsFollowedByTheLibrarysTraceOfIt) {
    const std::string address = "127.0.0.1:" + std::to_string(m_sim.TcpPort());
    // The entry keeps pointing at this port, where nothing listens any more, so each connection
    // attempt is refused.
    m_sim.Stop();
    const Outcome run = Qlpos({"check-health", "QLP-D70"});
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 succeeds only when the text begins there, so the window's message has
    // to come first and the trace after it. 112 is OPOS_E_TIMEOUT, the code that the trace line
    // below names.
    EXPECT_EQ(run.err.rfind("POSPrinter Claim Error : 112\n"
                            "why (the library's trace of the check):\n",
                            0),
              0u)
        << run.err;
    // The second element is spelled as std::string because a braced list in a for loop needs
    // elements of one type, and the first is already a string.
    for (const std::string& line :
         {"  port: TCP/IP " + address + ": connect " + address + ": Connection refused\n",
          std::string("  device: POSPrinter\\QLP-D70: ClaimDevice(500) gave up after 2 attempts "
                      "(OPOS_E_TIMEOUT)\n")}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\nnot in:\n" << run.err;
    }
    // The trace switch belongs to the whole process; left on, it would carry over into whatever
    // runs next.
    EXPECT_FALSE(trace::IsOn());

    const std::string program = "'" + (BinDir() / "qlpos-setup").string() + "'";
    const auto traced = RunCommand(program + " check-health QLP-D70 --trace", true);
    EXPECT_EQ(traced.status, 1);
    EXPECT_NE(traced.output.find("qlpos port: TCP/IP " + address + ": connect " + address +
                                 ": Connection refused\n"),
              std::string::npos)
        << traced.output;
}

TEST_F(CheckHealth, TheWindowRunsTheInteractiveCheckAndReportsOpenFailures) {
    // Queued before the window runs, because the drawer's dialog opens inside the click on Check
    // Health and needs a script waiting for it.
    m_user.Expect(5011, [](CDialogDriver& user) {
        EXPECT_EQ(user.Caption(), u"Cash Drawer Check Health");
        user.Close();
    });
    RunMain([](CDialogDriver& user) {
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Cash Drawer", u"QLStdCD / TILL"}));
        EXPECT_TRUE(user.Click(IDC_CHECK_HEALTH));
        // The entry goes, the tree still shows it.
        CRegKey printers;
        ASSERT_EQ(
            printers.Open(HKEY_LOCAL_MACHINE, setup::kDeviceClasses[0].classKey, KEY_ALL_ACCESS),
            ERROR_SUCCESS);
        // Deleted directly in the registry, so the window gets no notice and the stale item can
        // still be selected. Opening it then fails with 109, OPOS_E_NOEXIST.
        ASSERT_EQ(printers.RecurseDeleteKey(u"QLP-D70"), ERROR_SUCCESS);
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Printer", u"QLP-D70"}));
        EXPECT_TRUE(user.Click(IDC_CHECK_HEALTH));
        user.Close();
    });
    // A script still pending would mean that its dialog never appeared.
    EXPECT_EQ(m_user.PendingScripts(), 0u) << "the drawer's own dialog was shown";
    EXPECT_EQ(MessageTexts(), (std::vector<WString>{u"POSPrinter Open Error : 109/0"}));
}

TEST_F(CommandLine, TheProgramRunsItsCommandsAndNeedsADisplayForItsWindow) {
    const std::string program = "'" + (BinDir() / "qlpos-setup").string() + "'";
    const auto help = RunCommand(program + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("check-health KEY"), std::string::npos);
    const auto added = RunCommand(program + " add-printer QLP-T10 --serial COM1");
    EXPECT_EQ(added.output, "QLP-T10\n");
    // No display, or one that nothing answers (a stale DISPLAY, a closed ssh session): a clear
    // message and status 1, never Qt's abort.
    for (const std::string environment :
         {"-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
          "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242",
          "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=localhost:4242.0",
          "-u WAYLAND_DISPLAY DISPLAY=:4242 QT_QPA_PLATFORM=xcb",
          "-u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=qlpos-no-such-display"}) {
        SCOPED_TRACE(environment);
        // env -u removes a variable for the child process only, so the result does not depend on
        // the desktop or terminal that the tests are started from.
        const auto window = RunCommand("env " + environment + " " + program, true);
        EXPECT_EQ(window.status, 1);
        EXPECT_NE(window.output.find("no display"), std::string::npos) << window.output;
    }
}

// A display, but a machine without the window's plug-in (the package qlpos-ui-qt not
// installed): the message says so, not "no display".
TEST_F(CommandLine, WithoutTheWindowsPlugInTheProgramSaysWhatIsMissing) {
    const TempDir copy;
    for (const auto& entry : std::filesystem::directory_iterator(BinDir())) {
        const std::string name = entry.path().filename().string();
        // Takes the program and the shared libraries beside it but leaves out the window's
        // plug-in, so its absence is the only difference from the build folder. Symbolic links are
        // copied as links, which keeps the names of versioned libraries leading to their files.
        if (name == "qlpos-setup" ||
            (name.starts_with("lib") && name.find(".so") != std::string::npos &&
             !name.starts_with("libqlpos-ui-qt")))
            std::filesystem::copy(entry.path(), copy.Path() / name,
                                  std::filesystem::copy_options::copy_symlinks);
    }
    // The offscreen platform needs no display, so the missing plug-in is the one thing left to
    // fail on.
    const auto window = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                                       (copy.Path() / "qlpos-setup").string() + "'",
                                   true);
    EXPECT_EQ(window.status, 1);
    EXPECT_NE(window.output.find("qlpos-ui-qt"), std::string::npos) << window.output;
    EXPECT_EQ(window.output.find("no display"), std::string::npos) << window.output;
}

}  // namespace
}  // namespace qlpos::test
