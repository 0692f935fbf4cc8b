// The cash drawer and MSR setups: which printers each choice offers, the values a new entry
// gets, numbering, and the number fields' prompts.
#include "setup/dialogs.h"
#include "setup/model_table.h"
#include "tests/setup/setup_fixture.h"

namespace qlpos::test {
namespace {

using setup::DeviceKind;

// Plays a user in the setup windows and then reads the registry entries that result. SetUp writes
// the printers to choose from; Add queues one script for the choice dialog and one for the setup
// dialog, and then runs the main window, whose button opens them. Scripts must be queued before
// RunMain, because the dialogs appear while it runs. Expectations inside a script are checked at
// that moment, those on stored values after the window has closed.
class Accessories : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        WriteEntry(DeviceKind::Printer, u"QLP-D70", u"Quorel", u"QLP-D70");
        WriteEntry(DeviceKind::Printer, u"QLP-D73", u"Quorel", u"QLP-D73");
        WriteEntry(DeviceKind::Printer, u"QLP-T10", u"Quorel", u"QLP-T10");
        WriteEntry(DeviceKind::Printer, u"QLP-T10(1)", u"Quorel", u"QLP-T10");
        WriteEntry(DeviceKind::Printer, u"QLP-K51", u"Quorel", u"QLP-K51");
        // Neither list offers this entry, though its last value is the same QLP-D70 as in the
        // first one.
        WriteEntry(DeviceKind::Printer, u"CASE", u"QUOREL", u"QLP-D70");
    }

    // Adds an accessory through its button on printer.
    void Add(int button, UINT choice, int list, const WString& printer, UINT setupDialog,
             DialogScript setupScript) {
        // The script runs after this statement has finished, so it holds its own copies of list
        // and printer.
        m_user.Expect(choice, [list, printer](CDialogDriver& user) {
            EXPECT_TRUE(user.Select(list, printer));
            EXPECT_TRUE(user.Click(IDOK));
        });
        m_user.Expect(setupDialog, std::move(setupScript));
        // The main window closes itself after the click, otherwise RunMain would have no end to
        // its script.
        RunMain([button](CDialogDriver& user) {
            EXPECT_TRUE(user.Click(button));
            user.Close();
        });
    }
};

TEST_F(Accessories, EachChoiceOffersThePrintersOfSuitableModels) {
    EXPECT_EQ(setup::PrintersForDrawer(), (std::vector<WString>{u"QLP-D70", u"QLP-D73"}));
    EXPECT_EQ(setup::PrintersForMsr(),
              (std::vector<WString>{u"QLP-D70", u"QLP-T10", u"QLP-T10(1)"}));
    // The key is the printer's key with "_MSR" added. QLP-T10(1) is a printer of its own and stays
    // on offer.
    WriteEntry(DeviceKind::Msr, u"QLP-T10_MSR", u"Quorel");
    EXPECT_EQ(setup::PrintersForMsr(), (std::vector<WString>{u"QLP-D70", u"QLP-T10(1)"}))
        << "a printer with an MSR is offered no more";
    // Cutting at the "(" leaves a space at the end, which must not spoil the match.
    EXPECT_TRUE(setup::ModelHasMsr(u"qlp-t10 (2)")) << "compared before the \"(\", ignoring case";
    EXPECT_FALSE(setup::ModelHasDrawerPort(u"QLP-K51"));
}

TEST_F(Accessories, ANewDrawerOnAPrinterWithOneIsNumberedAndKeepsItsDeviceName) {
    // Both rounds give the same answers, so the second one meets a key that is taken and gets the
    // number.
    for (int i = 0; i < 2; ++i) {
        Add(IDC_ADD_CASH_DRAWER, IDD_CD_SELECT, IDC_CD_PRINTER_LIST, u"QLP-D70", IDD_CD_SETUP,
            [](CDialogDriver& user) {
                // The dialog shows the plain name in the second round as well: the number goes
                // into the key, while DeviceName stays QLStdCD.
                EXPECT_EQ(user.Text(IDC_DEVICE_NAME), u"QLStdCD");
                EXPECT_EQ(user.Text(IDC_CONN_PRINTER), u"QLP-D70");
                EXPECT_EQ(user.Text(IDC_PULSE_ON), u"100");
                EXPECT_TRUE(user.Click(IDC_PIN5));
                EXPECT_TRUE(user.Type(IDC_PULSE_ON, u"250ms"));
                EXPECT_TRUE(user.Click(IDOK));
            });
    }
    const WString second = DrawerPath(u"QLStdCD(1)");
    EXPECT_EQ(Value(second, u""), "QLPOSPrinter.CashDrawerSO");
    EXPECT_EQ(Value(second, u"Description"), "Quorel OPOS Cash Drawer Service Object");
    EXPECT_EQ(Value(second, u"DeviceName"), "QLStdCD");
    EXPECT_EQ(Value(second, u"ConnPrinter"), "QLP-D70");
    EXPECT_EQ(Value(second, u"Version"), "1.13.1");
    // Pin 5 is stored as 1, not as the pin's number.
    EXPECT_EQ(Value(second, u"PinNo"), "1");
    // From "250ms" the leading number is kept and the letters are dropped.
    EXPECT_EQ(Value(second, u"PulseOnTime"), "250");
    EXPECT_EQ(Value(second, u"PulseOffTime"), "100");
    // "<missing>" is the expected answer here: a new drawer entry gets no Service value.
    EXPECT_EQ(Value(second, u"Service"), "<missing>");
}

TEST_F(Accessories, NumberFieldsRefuseWordsAndNegativeNumbers) {
    Add(IDC_ADD_CASH_DRAWER, IDD_CD_SELECT, IDC_CD_PRINTER_LIST, u"QLP-D73", IDD_CD_SETUP,
        [](CDialogDriver& user) {
            EXPECT_TRUE(user.Type(IDC_PULSE_OFF, u"-5"));
            EXPECT_TRUE(user.Click(IDOK));
            // A refused OK keeps the dialog open and puts the focus on the field at fault.
            EXPECT_EQ(user.Focus(), IDC_PULSE_OFF);
            EXPECT_TRUE(user.Type(IDC_PULSE_OFF, u"long"));
            EXPECT_TRUE(user.Click(IDOK));
            EXPECT_FALSE(user.Ended());
            EXPECT_TRUE(user.Type(IDC_PULSE_OFF, u"20"));
            EXPECT_TRUE(user.Click(IDOK));
        });
    // One message for -5 and one for the word; the valid 20 adds none.
    EXPECT_EQ(MessageTexts(), (std::vector<WString>(2, u"Enter a positive integer.")));
    EXPECT_EQ(Value(DrawerPath(u"QLStdCD"), u"PulseOffTime"), "20");
}

TEST_F(Accessories, ANewMsrIsNamedAfterItsPrinterAndLeavesTheChoice) {
    Add(IDC_ADD_MSR, IDD_MSR_SELECT, IDC_MSR_PRINTER_LIST, u"QLP-T10(1)", IDD_MSR_SETUP,
        [](CDialogDriver& user) {
            EXPECT_EQ(user.Text(IDC_DEVICE_NAME), u"QLP-T10(1)_MSR");
            // The name is fixed because it ties the MSR to its printer, as the list of printers on
            // offer shows.
            EXPECT_FALSE(user.Enabled(IDC_DEVICE_NAME));
            EXPECT_TRUE(user.Click(IDC_TRACK23));
            EXPECT_TRUE(user.Type(IDC_WAIT_TIME, u"300"));
            EXPECT_TRUE(user.Type(IDC_LDN, u"CARDS"));
            EXPECT_TRUE(user.Click(IDOK));
        });
    const WString msr = MsrPath(u"QLP-T10(1)_MSR");
    EXPECT_EQ(Value(msr, u""), "QLPOSPrinter.MsrSO");
    EXPECT_EQ(Value(msr, u"Description"), "Quorel OPOS MSR Service Object");
    EXPECT_EQ(Value(msr, u"ConnPrinter"), "QLP-T10(1)");
    EXPECT_EQ(Value(msr, u"Version"), "1.13.2");
    // Choosing tracks 2 and 3 is stored as 1.
    EXPECT_EQ(Value(msr, u"DeviceTrack"), "1");
    EXPECT_EQ(Value(msr, u"WaitTime"), "300");
    // The LDN is a value directly under the class key that holds the entry's key, so a name leads
    // to its device.
    EXPECT_EQ(Value(setup::kDeviceClasses[2].classKey, u"CARDS"), "QLP-T10(1)_MSR");
    // This second visit only looks: QLP-T10(1) has its MSR now and is gone from the list. Closing
    // the choice means no setup dialog follows, so no script is queued for one.
    m_user.Expect(IDD_MSR_SELECT, [](CDialogDriver& user) {
        EXPECT_EQ(user.Items(IDC_MSR_PRINTER_LIST), (std::vector<WString>{u"QLP-D70", u"QLP-T10"}));
        user.Close();
    });
    RunMain([](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_ADD_MSR));
        user.Close();
    });
}

TEST_F(Accessories, EditingKeepsTheIdentityValues) {
    // Accepting the dialog untouched stores the defaults, such as the wait time of 100 read back
    // below.
    Add(IDC_ADD_MSR, IDD_MSR_SELECT, IDC_MSR_PRINTER_LIST, u"QLP-D70", IDD_MSR_SETUP,
        [](CDialogDriver& user) { EXPECT_TRUE(user.Click(IDOK)); });
    CRegKey entry;
    ASSERT_EQ(entry.Open(HKEY_LOCAL_MACHINE, MsrPath(u"QLP-D70_MSR").c_str(), KEY_WRITE),
              ERROR_SUCCESS);
    // A value altered outside the setup shows whether editing writes it anew: the wait time must
    // change and this text must stay.
    entry.SetStringValue(u"Description", u"changed by hand");
    m_user.Expect(IDD_MSR_SETUP, [](CDialogDriver& user) {
        EXPECT_EQ(user.Text(IDC_WAIT_TIME), u"100");
        EXPECT_TRUE(user.Type(IDC_WAIT_TIME, u"150"));
        EXPECT_TRUE(user.Click(IDOK));
    });
    RunMain([](CDialogDriver& user) {
        // Without an LDN the tree shows the bare key. A failed ASSERT leaves only this script, not
        // the whole test.
        ASSERT_TRUE(user.SelectTreeItem(IDC_TREE_DEVICES, {u"MSR", u"QLP-D70_MSR"}));
        EXPECT_TRUE(user.Click(IDC_EDIT_DEVICE));
        user.Close();
    });
    EXPECT_EQ(Value(MsrPath(u"QLP-D70_MSR"), u"WaitTime"), "150");
    EXPECT_EQ(Value(MsrPath(u"QLP-D70_MSR"), u"Description"), "changed by hand");
}

}  // namespace
}  // namespace qlpos::test
