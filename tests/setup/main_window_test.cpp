// The main window: what the tree lists and how, the button states, Esc and Enter, About,
// adding through the choice dialogs, editing, removing, the LDN rules and the entries that
// vanish or cannot be written.
#include <filesystem>

#include "platform/ui/icons.h"
#include "platform/ui/property_sheet.h"
#include "tests/setup/setup_fixture.h"

namespace qlpos::test {
namespace {

using setup::DeviceKind;

// Drives the main window through scripted dialogs and then checks the tree, the messages shown and
// the registry. Scripts for the dialogs that a click will open are queued on m_user first, since
// those dialogs run inside the click. RunMain then shows the window and plays the test's own
// steps, which have to close it. WriteEntry puts entries in the store beforehand, and the values
// are read back with Value or Export once the window is gone. The KeyNames cases check the naming
// rules alone, without a window.
class MainWindow : public SetupTest {
  protected:
    // Adds a printer of model through "Add Printer" and the wizard with its defaults.
    void ExpectAddPrinter(const WString& model, const WString& ldn = u"") {
        // The model is captured by value because the script runs later, when this function has
        // returned and its arguments are gone.
        m_user.Expect(IDD_PRINTER_SELECT, [model](CDialogDriver& user) {
            EXPECT_TRUE(user.Select(IDC_MODEL_LIST, model));
            EXPECT_TRUE(user.Click(IDOK));
        });
        m_user.Expect(IDD_SETUP_SHEET, [ldn](CDialogDriver& user) {
            // Without an LDN the field is not touched at all, so the wizard's own default is what
            // gets saved.
            if (!ldn.empty()) {
                EXPECT_TRUE(user.Type(IDC_LDN, ldn));
            }
            EXPECT_TRUE(user.Click(ID_WIZNEXT));
            EXPECT_TRUE(user.Click(ID_WIZFINISH));
        });
    }
};

TEST_F(MainWindow, ListsThisMakersEntriesByClassWithTheirLdn) {
    // The arguments after the kind are the key, the company, the device name and the LDN. The
    // company decides whether the entry is listed, and it is compared exactly: "quorel" in lower
    // case counts as another maker.
    WriteEntry(DeviceKind::Printer, u"QLP-D70", u"Quorel", u"QLP-D70", u"FRONT");
    WriteEntry(DeviceKind::Printer, u"OTHER", u"Someone", u"X-1");
    WriteEntry(DeviceKind::Printer, u"LOWER", u"quorel", u"QLP-D70");
    WriteEntry(DeviceKind::CashDrawer, u"QLStdCD", u"Quorel");
    WriteEntry(DeviceKind::Msr, u"THEIRS", u"Someone");
    RunMain([](CDialogDriver& user) {
        EXPECT_EQ(user.TreeLines(IDC_TREE_DEVICES),
                  (std::vector<WString>{u"Printer", u"  QLP-D70 / FRONT", u"Cash Drawer",
                                        u"  QLStdCD", u"MSR"}));
        CDialog& window = user.Dialog();
        // The root items are walked in display order, Printer, Cash Drawer, MSR, so two steps to
        // the next sibling lead to MSR.
        HTREEITEM msr = window.GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_ROOT);
        msr = window.GetNextTreeItem(IDC_TREE_DEVICES, msr, TVGN_NEXT);
        msr = window.GetNextTreeItem(IDC_TREE_DEVICES, msr, TVGN_NEXT);
        EXPECT_TRUE(window.IsTreeItemExpanded(IDC_TREE_DEVICES, msr))
            << "a class with other makers' entries only is expanded all the same";
        EXPECT_EQ(window.GetIcon(ICON_BIG), LoadIconResource(IDR_MAINFRAME));
        user.PressEscape();
    });
}

TEST_F(MainWindow, EntryCommandsFollowTheSelectionAndEscOrEnterClose) {
    WriteEntry(DeviceKind::Printer, u"QLP-D70", u"Quorel", u"QLP-D70");
    RunMain([](CDialogDriver& user) {
        // Nothing is selected when the window opens, so the commands that need an entry start
        // disabled.
        for (const int id : {IDC_EDIT_DEVICE, IDC_REMOVE_DEVICE, IDC_CHECK_HEALTH})
            EXPECT_FALSE(user.Enabled(id)) << id;
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Printer", u"QLP-D70"}));
        for (const int id : {IDC_EDIT_DEVICE, IDC_REMOVE_DEVICE, IDC_CHECK_HEALTH})
            EXPECT_TRUE(user.Enabled(id)) << id;
        CDialog& window = user.Dialog();
        // The selected item also carries the drop highlight; both queries must return the same
        // item.
        EXPECT_EQ(window.GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_DROPHILITE),
                  window.GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_CARET));
        // A class heading can be selected but is no entry, so the buttons go back to disabled.
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"MSR"}));
        EXPECT_FALSE(user.Enabled(IDC_EDIT_DEVICE));
        EXPECT_TRUE(user.PressEnter()) << "Enter with no button focused closes like Exit";
        EXPECT_TRUE(user.Ended());
    });
}

TEST_F(MainWindow, TheSystemMenusAboutItemOpensTheAboutBox) {
    m_user.Expect(IDD_ABOUTBOX, [](CDialogDriver& user) {
        EXPECT_EQ(user.Caption(), u"About QuorelPOSSetup");
        EXPECT_TRUE(user.Click(IDOK));
    });
    RunMain([](CDialogDriver& user) {
        const auto& menu = user.Dialog().SystemMenu();
        ASSERT_EQ(menu.size(), 2u);
        EXPECT_EQ(menu[1].text, u"&About QuorelPOSSetup...");
        // The About box runs inside this call, so its script has finished by the time the main
        // window is closed.
        EXPECT_TRUE(user.SystemCommand(IDM_ABOUTBOX));
        user.Close();
    });
    EXPECT_EQ(m_user.PendingScripts(), 0u);
}

TEST_F(MainWindow, AddingAPrinterWithItsDefaultsWritesTheWholeEntry) {
    ExpectAddPrinter(u"QLP-D70");
    RunMain([](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_ADD_PRINTER));
        EXPECT_EQ(user.TreeLines(IDC_TREE_DEVICES),
                  (std::vector<WString>{u"Printer", u"  QLP-D70", u"Cash Drawer", u"MSR"}));
        user.Close();
    });
    const std::string folder = WideToUtf8(setup::GetInstDir());
    std::string iniPath = folder + "\\QLP-D70.ini";
    std::string escaped;
    // A .reg export doubles each backslash inside a string, so the expected path has to be escaped
    // in the same way.
    for (const char c : iniPath)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // Comparing the whole export catches a value too many as well as one missing or wrong. Numbers
    // appear in hexadecimal: 5be is port 1470 and 3e8 is 1000. Names are sorted without regard to
    // case, which puts Interface before IPAddr. The class key has no values of its own because an
    // empty LDN gets no mapping.
    EXPECT_EQ(Export(),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QLP-D70]\r\n"
              "@=\"QLPOSPrinter.ServiceObject\"\r\n"
              "\"BaudRate\"=\"57600\"\r\n"
              "\"Bluetooth\"=dword:00000000\r\n"
              "\"Company\"=\"Quorel\"\r\n"
              "\"DataBit\"=\"8\"\r\n"
              "\"Description\"=\"Quorel OPOS Printer Service Object\"\r\n"
              "\"DeviceName\"=\"QLP-D70\"\r\n"
              "\"FlowControl\"=\"XON/XOFF\"\r\n"
              "\"IniPath\"=\"" +
                  escaped +
                  "\"\r\n"
                  "\"Interface\"=dword:00000000\r\n"
                  "\"IPAddr\"=\"192.168.0.1\"\r\n"
                  "\"IPPort\"=dword:000005be\r\n"
                  "\"LDN\"=\"\"\r\n"
                  "\"Parity\"=\"None\"\r\n"
                  "\"Port\"=\"COM1\"\r\n"
                  "\"Service\"=\"QLPOSPrinter.dll\"\r\n"
                  "\"StatusPollTime\"=dword:000003e8\r\n"
                  "\"StopBit\"=\"1\"\r\n"
                  "\"UsbPID\"=\"\"\r\n"
                  "\"UsbPort\"=\"USB1\"\r\n"
                  "\"UsbSN\"=\"\"\r\n"
                  "\"Version\"=\"1.13.11\"\r\n\r\n");
}

TEST_F(MainWindow, NewEntriesOfATakenNameAreNumbered) {
    // Each round queues a model choice and a wizard; the three clicks below use them up in turn.
    for (int i = 0; i < 3; ++i)
        ExpectAddPrinter(u"QLP-D70");
    RunMain([](CDialogDriver& user) {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(user.Click(IDC_ADD_PRINTER));
        EXPECT_EQ(user.TreeLines(IDC_TREE_DEVICES),
                  (std::vector<WString>{u"Printer", u"  QLP-D70", u"  QLP-D70(1)", u"  QLP-D70(2)",
                                        u"Cash Drawer", u"MSR"}));
        user.Close();
    });
    // Only the key is numbered; the device name stays the model's.
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70(2)"), u"DeviceName"), "QLP-D70");
}

TEST(KeyNames, TheNumberedFormReplacesATrailingCounter) {
    struct Case {
        const char16_t* name;
        unsigned counter;
        const char16_t* numbered;
    };
    // A counter is replaced, not added to: QLStdCD(1) becomes QLStdCD(2) and not QLStdCD(1)(2).
    // "Odd)" has no opening parenthesis, so the number is appended. In "A(b)" the text between the
    // parentheses is replaced although it is no number.
    const Case cases[] = {
        {u"QLStdCD", 1, u"QLStdCD(1)"},
        {u"QLStdCD(1)", 2, u"QLStdCD(2)"},
        {u"Odd)", 3, u"Odd)(3)"},
        {u"A(b)", 12, u"A(12)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup::NumberedName(c.name, c.counter), c.numbered) << WideToUtf8(c.name);
    EXPECT_FALSE(setup::IsUsableKeyName(u"..")) << "never a path out of the class key";
    // A backslash separates keys in a registry path, so such a name would create a nested key
    // instead of one entry.
    EXPECT_FALSE(setup::IsUsableKeyName(u"a\\b"));
    EXPECT_FALSE(setup::IsUsableKeyName(u"a/b"));
    EXPECT_FALSE(setup::IsUsableKeyName(u""));
    EXPECT_TRUE(setup::IsUsableKeyName(u"QLP-D70(1)"));
}

// The LDN of a new printer against what the class key holds already.
TEST_F(MainWindow, AnLdnInUseIgnoringCaseOrAsAKeyNameIsRefusedAndTheRestSaved) {
    // An entry of another maker is never listed in the tree, yet its LDN and its key name are
    // taken for this class all the same.
    WriteEntry(DeviceKind::Printer, u"THEIRS", u"Someone", u"X", u"Front");
    WriteEntry(DeviceKind::CashDrawer, u"QLStdCD", u"Quorel", u"", u"BACK");
    struct Case {
        const char16_t* ldn;
        bool refused;
    };
    // LDNs and key names share one set of names within a class, and classes are independent of
    // each other: BACK belongs to a drawer and is free for a printer.
    const Case cases[] = {
        {u"FRONT", true},   // another maker's LDN, other case
        {u"theirs", true},  // another device's key name
        {u"BACK", false},   // the same LDN in another class
    };
    // Each round opens a new window and adds the same model, so the entries become QLP-D73,
    // QLP-D73(1) and QLP-D73(2), in the order of the cases. A refused LDN still leaves an entry,
    // which is why the numbers go up.
    for (const Case& c : cases) {
        ExpectAddPrinter(u"QLP-D73", c.ldn);
        m_user.Expect(IDD_QUORELPOSSETUP_DIALOG, [](CDialogDriver& user) {
            EXPECT_TRUE(user.Click(IDC_ADD_PRINTER));
            user.Close();
        });
        setup::CQuorelPOSSetupDlg window;
        window.DoModal();
    }
    EXPECT_EQ(
        MessageTexts(),
        (std::vector<WString>(2, u"Assigned LDN can't be applied because it was already exist.")));
    EXPECT_EQ(Value(PrinterPath(u"QLP-D73"), u"LDN"), "");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D73(1)"), u"LDN"), "");
    EXPECT_EQ(Value(PrinterPath(u"QLP-D73(2)"), u"LDN"), "BACK");
    EXPECT_EQ(Value(setup::kDeviceClasses[0].classKey, u"BACK"), "QLP-D73(2)");
}

TEST_F(MainWindow, EditingChangesOrClearsTheLdnMapping) {
    WriteEntry(DeviceKind::CashDrawer, u"QLStdCD", u"Quorel", u"QLStdCD", u"TILL");
    WriteEntry(DeviceKind::CashDrawer, u"QLStdCD(1)", u"Quorel", u"QLStdCD", u"SPARE");
    const WString classKey = setup::kDeviceClasses[1].classKey;
    // Three scripts for the same dialog, used in the order queued: a refused LDN, a new one and an
    // empty one.
    m_user.Expect(IDD_CD_SETUP, [](CDialogDriver& user) {
        EXPECT_EQ(user.Text(IDC_LDN), u"TILL");
        // "spare" differs from SPARE in case only and must still count as taken.
        EXPECT_TRUE(user.Type(IDC_LDN, u"spare")) << "taken by the other drawer";
        EXPECT_TRUE(user.Click(IDOK));
    });
    m_user.Expect(IDD_CD_SETUP, [](CDialogDriver& user) {
        EXPECT_TRUE(user.Type(IDC_LDN, u"MAIN"));
        EXPECT_TRUE(user.Click(IDOK));
    });
    m_user.Expect(IDD_CD_SETUP, [](CDialogDriver& user) {
        EXPECT_TRUE(user.Type(IDC_LDN, u""));
        EXPECT_TRUE(user.Click(IDOK));
    });
    RunMain([](CDialogDriver& user) {
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Cash Drawer", u"QLStdCD / TILL"}));
        EXPECT_TRUE(user.Click(IDC_EDIT_DEVICE));
        EXPECT_TRUE(user.Enabled(IDC_EDIT_DEVICE)) << "the LDN is unchanged: the tree stays";
        EXPECT_TRUE(user.Click(IDC_EDIT_DEVICE));
        // The LDN is part of the item's label, so after the change to MAIN the entry has to be
        // selected again under its new text.
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Cash Drawer", u"QLStdCD / MAIN"}));
        EXPECT_TRUE(user.Click(IDC_EDIT_DEVICE));
        EXPECT_EQ(user.TreeLines(IDC_TREE_DEVICES),
                  (std::vector<WString>{u"Printer", u"Cash Drawer", u"  QLStdCD",
                                        u"  QLStdCD(1) / SPARE", u"MSR"}));
        user.Close();
    });
    EXPECT_EQ(
        MessageTexts(),
        (std::vector<WString>{u"Assigned LDN can't be applied because it was already exist."}));
    // Both former names must be gone from the class key; a mapping left behind would keep the LDN
    // taken. SPARE, the other drawer's, is untouched.
    EXPECT_EQ(Value(classKey, u"TILL"), "<missing>");
    EXPECT_EQ(Value(classKey, u"MAIN"), "<missing>");
    EXPECT_EQ(Value(classKey, u"SPARE"), "QLStdCD(1)");
    EXPECT_EQ(Value(DrawerPath(u"QLStdCD"), u"LDN"), "");
}

TEST_F(MainWindow, RemoveTakesTheEntryAndItsLdnAndLeavesItsAccessories) {
    WriteEntry(DeviceKind::Printer, u"QLP-D70", u"Quorel", u"QLP-D70", u"FRONT");
    WriteEntry(DeviceKind::CashDrawer, u"QLStdCD", u"Quorel");
    // This answer serves the first question only. The second click is not answered with No, and
    // the entry goes.
    m_user.AnswerMessageBox(IDNO);
    RunMain([](CDialogDriver& user) {
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"Printer", u"QLP-D70 / FRONT"}));
        EXPECT_TRUE(user.Click(IDC_REMOVE_DEVICE));
        EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Company"), "Quorel") << "answered No";
        EXPECT_TRUE(user.Click(IDC_REMOVE_DEVICE));
        EXPECT_EQ(user.TreeLines(IDC_TREE_DEVICES),
                  (std::vector<WString>{u"Printer", u"Cash Drawer", u"  QLStdCD", u"MSR"}));
        EXPECT_FALSE(user.Enabled(IDC_REMOVE_DEVICE));
        user.Close();
    });
    EXPECT_EQ(Value(PrinterPath(u"QLP-D70"), u"Company"), "<no key>");
    EXPECT_EQ(Value(setup::kDeviceClasses[0].classKey, u"FRONT"), "<missing>");
    // Asked each time, and nothing else said.
    const auto boxes = m_user.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The question names the class and the label as the tree shows it, LDN included.
    EXPECT_EQ(boxes[1].text, u"Remove the Printer entry \"QLP-D70 / FRONT\"?");
    // The type also carries bits for the icon and the default button; the mask leaves the button
    // set alone.
    EXPECT_EQ(boxes[1].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
}

TEST_F(MainWindow, AnEntryRemovedMeanwhileIsNotSavedAgain) {
    WriteEntry(DeviceKind::Msr, u"QLP-T10_MSR", u"Quorel", u"QLP-T10_MSR");
    RunMain([](CDialogDriver& user) {
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"MSR", u"QLP-T10_MSR"}));
        CRegKey msrClass;
        ASSERT_EQ(
            msrClass.Open(HKEY_LOCAL_MACHINE, setup::kDeviceClasses[2].classKey, KEY_ALL_ACCESS),
            ERROR_SUCCESS);
        // Deletes the key behind the window's back while its item is selected. No script for the
        // setup dialog is queued, because Edit must notice the loss before opening one.
        ASSERT_EQ(msrClass.RecurseDeleteKey(u"QLP-T10_MSR"), ERROR_SUCCESS);
        EXPECT_TRUE(user.Click(IDC_EDIT_DEVICE));
        // The tree no longer offers what is gone.
        EXPECT_EQ(user.TreeLines(IDC_TREE_DEVICES),
                  (std::vector<WString>{u"Printer", u"Cash Drawer", u"MSR"}));
        EXPECT_FALSE(user.Enabled(IDC_EDIT_DEVICE));
        user.Close();
    });
    EXPECT_EQ(MessageTexts(),
              (std::vector<WString>{u"The device \"QLP-T10_MSR\" no longer exists."}));
    // Had the edit saved anyway, writing its values would have created the key again.
    EXPECT_EQ(Value(MsrPath(u"QLP-T10_MSR"), u"Version"), "<no key>");
}

TEST_F(MainWindow, AStoreThatCannotBeWrittenSaysSo) {
    // Opened once, then made read-only, as a store of another user would be.
    WriteEntry(DeviceKind::Printer, u"QLP-D70", u"Quorel", u"QLP-D70");
    RegResetStore();
    // Takes away the write bits only, so the folder can still be read and the window can list the
    // entry before the save fails.
    std::filesystem::permissions(m_registry.Folder(),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    // The dialogs run to Finish as usual; the failure comes only when the entry is written.
    ExpectAddPrinter(u"QLP-D73");
    RunMain([](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_ADD_PRINTER));
        user.Close();
    });
    // Restored before any assertion, because a failing ASSERT_EQ would leave the folder read-only
    // for the clean-up that follows.
    std::filesystem::permissions(m_registry.Folder(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    const auto texts = MessageTexts();
    // Exactly one message: the failed save is reported once, and the size is checked before the
    // first element is used.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(u"The device settings could not be written to the registry", 0), 0u)
        << WideToUtf8(texts[0]);
}

}  // namespace
}  // namespace qlpos::test
