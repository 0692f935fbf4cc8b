// The command line: each command once with what it writes and prints, the refusals with the
// window's messages and their exit status, and Check Health through the control objects on
// the virtual printer (the window's Check Health too).
#include <sstream>

#include "platform/automation/com.h"
#include "platform/opos/opos.h"
#include "setup/cli.h"
#include "sim/virtual_printer.h"
#include "tests/setup/setup_fixture.h"

namespace qlpos::test {
namespace {

// Runs the setup commands and checks their exit status, both outputs and the registry values they
// leave. Most tests call RunCommandLine inside the test process with string streams, and an
// Outcome holds what one call gave. CheckHealth adds a registered service library and a virtual
// printer, which its commands reach over TCP. The last test starts the built program as a process
// of its own. In the cases here status 0 means done, 1 a refused value or device and 2 a command
// line that can't be used.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CommandLine : public SetupTest {
  protected:
    // Each call gets fresh streams, so an Outcome holds the text of one command only. The
    // arguments start with the command, without a program name.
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
    // The model is found whatever its capitals, and the key printed is in the model's own
    // spelling.
    Outcome run = Qlpos({"add-printer", "qlp-d70", "--ldn", "FRONT", "--tcp", "10.0.0.5:9100"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QLP-D70\n");
    // The same model again gets a numbered key. Callers need the printed key, since later commands
    // name the device by it.
    EXPECT_EQ(Qlpos({"add-printer", "QLP-D70", "--serial", "COM2", "--baud", "115200", "--parity",
                     "even", "--bluetooth"})
                  .out,
              "QLP-D70(1)\n");
    EXPECT_EQ(Qlpos({"add-drawer", "QLP-D70", "--pin", "5", "--pulse-on", "200"}).out, "QLStdCD\n");
    EXPECT_EQ(
        Qlpos({"add-msr", "QLP-D70(1)", "--tracks", "23", "--wait", "250", "--ldn", "CARDS"}).out,
        "QLP-D70(1)_MSR\n");
    // Each line is class, key and LDN with tabs between them; without an LDN the second tab still
    // stands at the end.
    EXPECT_EQ(Qlpos({"list"}).out,
              "POSPrinter\tQLP-D70\tFRONT\nPOSPrinter\tQLP-D70(1)\t\n"
              "CashDrawer\tQLStdCD\t\nMSR\tQLP-D70(1)_MSR\tCARDS\n");
    // The text after the colon of --tcp is stored apart from the address.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"IPPort"), "9100");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Interface"), "2");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(1)"), u"Parity"), "Even");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(1)"), u"Bluetooth"), "1");
    // A serial printer gets the network values too, filled with defaults.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(1)"), u"IPAddr"), "192.168.0.1");
    // The option takes the pin's number, but 5 is stored as 1; tracks 23 are likewise stored as 1.
    EXPECT_EQ(Value(DrawerPath(u"QLStdCD"), u"PinNo"), "1");
    EXPECT_EQ(Value(MsrPath(u"QLP-D70(1)_MSR"), u"DeviceTrack"), "1");

    EXPECT_EQ(Qlpos({"edit", "QLStdCD", "--ldn", "TILL", "--pulse-off", "50"}).status, 0);
    EXPECT_EQ(Value(DrawerPath(u"QLStdCD"), u"PulseOffTime"), "50");
    EXPECT_EQ(Value(setup::kDeviceClasses[1].classKey, u"TILL"), "QLStdCD");
    // Editing changes what the options name: the interface goes from 2 to 0 and the LDN stays
    // FRONT.
    EXPECT_EQ(Qlpos({"edit", "QLP-D70", "--serial", "COM4"}).status, 0);
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Interface"), "0");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"LDN"), "FRONT");

    EXPECT_EQ(Qlpos({"remove", "QLP-D70"}).status, 0);
    // Removing an entry also removes its LDN, which is stored outside the entry under the class
    // key.
    EXPECT_EQ(Value(setup::kDeviceClasses[0].classKey, u"FRONT"), "<missing>");
    // The drawer stays listed although the printer it was added to is gone.
    EXPECT_EQ(Qlpos({"list"}).out,
              "POSPrinter\tQLP-D70(1)\t\nCashDrawer\tQLStdCD\tTILL\nMSR\tQLP-D70(1)_MSR\tCARDS\n");
}

TEST_F(CommandLine, RefusesWithTheWindowsMessagesAndStatus) {
    // The cases below need this entry: the first collides with its LDN, and the last edit uses it
    // with an option that does not fit a printer.
    ASSERT_EQ(Qlpos({"add-printer", "QLP-D73", "--ldn", "TILL", "--serial", "COM1"}).status, 0);
    // Despite its name, err holds both outputs: what comes before the bar is standard output, what
    // follows is the error text.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The cases run in order on the same registry. In the first, "till" collides with TILL, so
    // capitals don't matter, and the printer is still added and its key printed. The long LDN has
    // 21 letters, one over the limit. QLStdCD does not exist because the drawers before it were
    // refused.
    const Case cases[] = {
        {{"add-printer", "QLP-D73", "--ldn", "till", "--serial", "COM1"},
         1,
         "QLP-D73(1)\n|Assigned LDN can't be applied because it was already exist.\n"},
        {{"add-printer", "QLP-D70", "--usb"}, 1, "|Assigned Quorel USB printer is not ready.\n"},
        {{"add-printer", "QLP-D70", "--ldn", "ABCDEFGHIJKLMNOPQRSTU", "--serial", "COM1"},
         1,
         "|Enter no more than 20 characters.\n"},
        {{"add-printer", "QLP-D70", "--tcp", "10.0.0.1:x"}, 1, "|Enter an integer.\n"},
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
    // So a status of 1 does not mean that nothing was stored.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D73(1)"), u"LDN"), "") << "saved without the LDN";
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Company"), "<no key>") << "nothing else saved";
    const Outcome help = Qlpos({"add-msr", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("add-msr PRINTER-KEY"), std::string::npos);
}

// The library registered, the virtual printer on TCP, and a drawer on it, all set up by the
// command line.
class CheckHealth : public CommandLine {
  protected:
    // The order matters: the library has to be registered before a check can open a device, and
    // the printer has to listen before its port is known and can go into the entry. The drawer
    // comes last because it needs the printer's entry.
    void SetUp() override {
        CommandLine::SetUp();
        const auto registered = RunCommand("'" + (BinDir() / "qlpos-regsvr").string() + "' '" +
                                               ServiceLibraryPath().string() + "'",
                                           true);
        ASSERT_EQ(registered.status, 0) << registered.output;
        ASSERT_TRUE(m_sim.StartTcp()) << m_sim.LastError();
        const std::string endpoint = "127.0.0.1:" + std::to_string(m_sim.TcpPort());
        ASSERT_EQ(Qlpos({"add-printer", "QLP-D70", "--tcp", endpoint}).status, 0);
        ASSERT_EQ(Qlpos({"add-drawer", "QLP-D70", "--ldn", "TILL"}).status, 0);
    }
    // Runs even if SetUp stopped halfway. The printer is stopped and unused libraries are let go
    // before the base class cleans up.
    void TearDown() override {
        m_sim.Stop();
        CoFreeUnusedLibraries();
        CommandLine::TearDown();
    }
    sim::CVirtualPrinter m_sim;
};

TEST_F(CheckHealth, TheCommandChecksThroughTheControlObjectsByLdn) {
    const Outcome run = Qlpos({"check-health", "QLStdCD", "--level", "external"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Health Check: Complete Successfully\n");
    // The printed text alone would not prove that anything was sent, so the test also waits for
    // the kick to arrive at the printer.
    EXPECT_TRUE(m_sim.WaitForCommands("drawer-kick", 1, std::chrono::seconds(10)));
    const Outcome missing = Qlpos({"check-health", "QLStdCD", "--level", "sideways"});
    EXPECT_EQ(missing.status, 2);
}

TEST_F(CheckHealth, TheWindowRunsTheInteractiveCheckAndReportsOpenFailures) {
    m_user.Expect(5011, [](CDialogDriver& user) {
        EXPECT_EQ(user.Caption(), u"Cash Drawer Check Health");
        user.Close();
    });
    RunMain([](CDialogDriver& user) {
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Cash Drawer", u"QLStdCD / TILL"}));
        EXPECT_TRUE(user.Click(IDC_CHECK_HEALTH));
        // The entry goes, the tree still shows it.
        CRegKey printers;
        // The printer's entry is deleted behind the window's back, after the drawer check that
        // still needed it. The tree is not refreshed, so the device can be selected but no longer
        // opened.
        ASSERT_EQ(
            printers.Open(HKEY_LOCAL_MACHINE, setup::kDeviceClasses[0].classKey, KEY_ALL_ACCESS),
            ERROR_SUCCESS);
        ASSERT_EQ(printers.RecurseDeleteKey(u"QLP-D70"), ERROR_SUCCESS);
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Printer", u"QLP-D70"}));
        EXPECT_TRUE(user.Click(IDC_CHECK_HEALTH));
        user.Close();
    });
    // No script left over means the dialog expected above did appear.
    EXPECT_EQ(m_user.PendingScripts(), 0u) << "the drawer's own dialog was shown";
    EXPECT_EQ(MessageTexts(), (std::vector<WString>{u"POSPrinter Open Error : 109/0"}));
}

TEST_F(CommandLine, TheProgramRunsItsCommandsAndNeedsADisplayForItsWindow) {
    const std::string program = "'" + (BinDir() / "qlpos-setup").string() + "'";
    const auto help = RunCommand(program + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("check-health KEY"), std::string::npos);
    // The output must be the key alone, so that a shell script can use it as it is.
    const auto added = RunCommand(program + " add-printer QLP-T10 --serial COM1");
    EXPECT_EQ(added.output, "QLP-T10\n");
    // Takes the display variables away, so the window can't open even when the tests run on a
    // desktop. The program must then end with an error status and say why.
    const auto window =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + program, true);
    EXPECT_NE(window.status, 0);
    EXPECT_NE(window.output.find("no display"), std::string::npos) << window.output;
}

}  // namespace
}  // namespace qlpos::test
