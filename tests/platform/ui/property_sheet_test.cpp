// Property sheets in wizard mode, timers and the system menu, driven by the scripted user:
// the order of a page's steps (created on first activation, validated when left, loaded on
// every activation after the first), the buttons a page offers, Finish and Cancel, Enter as
// the default button; WM_TIMER while the dialog waits; prefix searches of lists.
#include <gtest/gtest.h>

#include "platform/ui/ddx.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_backend.h"

// Named, not anonymous: the constants below share names with other files of this program.
namespace property_sheet_test {

using namespace std::chrono_literals;

// Runs a two-page wizard and a dialog with a timer through scripted input, then compares what the
// user saw with what the pages and the dialog recorded. Each script is handed to the backend under
// a dialog's id before DoModal, which plays it while the dialog is up. Both wizard pages write to
// one shared log, so its entries give the order of steps across pages as well as within one.
// Checks inside a script see the live controls; checks after DoModal see the result and the values
// the pages kept.
constexpr UINT kSheetId = 600;
constexpr int kName = 601;
constexpr int kCount = 602;
constexpr DWORD kItem = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const DialogTemplate kNamePage{610,
                               u"Name page",
                               u"MS Shell Dlg",
                               8,
                               200,
                               80,
                               WS_CHILD | WS_CAPTION,
                               {{kName, ControlKind::Edit, u"", {10, 10, 100, 12}, kItem}}};
const DialogTemplate kCountPage{611,
                                u"Count page",
                                u"MS Shell Dlg",
                                8,
                                220,
                                90,
                                WS_CHILD | WS_CAPTION,
                                {{kCount, ControlKind::Edit, u"", {10, 10, 50, 12}, kItem}}};

// A page that records its steps and keeps one field.
class CRecordingPage : public CPropertyPage {
  public:
    // The log is held by reference and must outlive the page. Two pages given the same vector
    // interleave their entries.
    CRecordingPage(const DialogTemplate& pageTemplate, int field, DWORD buttons,
                   std::vector<std::string>& log)
        : CPropertyPage(pageTemplate), m_field(field), m_buttons(buttons), m_log(log) {}
    WString m_value;
    bool m_allowCancel = true;

  protected:
    BOOL OnInitDialog() override {
        m_log.push_back(Name() + " init");
        return CPropertyPage::OnInitDialog();
    }
    // Runs in both directions, as pDX says: m_value to the edit, or the edit to m_value. The
    // length check follows the transfer so that it judges the value just read.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, m_field, m_value);
        DDV_MaxChars(pDX, m_value, 5);
    }
    BOOL OnSetActive() override {
        m_log.push_back(Name() + " active");
        // The buttons belong to the sheet, not the page, so each activation sets them again;
        // otherwise the page shown before would leave its own behind.
        GetSheet()->SetWizardButtons(m_buttons);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        m_log.push_back(Name() + " leave");
        return CPropertyPage::OnKillActive();
    }
    BOOL OnQueryCancel() override { return m_allowCancel; }

  private:
    std::string Name() const { return WideToUtf8(Template().caption); }
    const int m_field;
    const DWORD m_buttons;
    std::vector<std::string>& m_log;
};

class Wizard : public ::testing::Test {
  protected:
    // Declared before m_installed: members are destroyed in reverse order, so the backend is still
    // alive when its installation ends.
    CScriptedDialogBackend m_user;
    CScopedDialogBackend m_installed{&m_user};
    // Must precede the two pages, which keep a reference to it.
    std::vector<std::string> m_log;
    CRecordingPage m_first{kNamePage, kName, PSWIZB_NEXT, m_log};
    CRecordingPage m_second{kCountPage, kCount, PSWIZB_BACK | PSWIZB_FINISH, m_log};

    // The sheet lives only for this call, but the pages are members of the fixture, so a test can
    // still read their values afterwards. The order of the AddPage calls is the order of the
    // wizard.
    INT_PTR Run(DialogScript script) {
        CPropertySheet sheet(u"", kSheetId);
        sheet.AddPage(&m_first);
        sheet.AddPage(&m_second);
        sheet.SetWizardMode();
        m_user.Expect(kSheetId, std::move(script));
        return sheet.DoModal();
    }
};

TEST_F(Wizard, PagesAreCreatedOnceValidatedWhenLeftAndLoadedWhenShownAgain) {
    const INT_PTR result = Run([](CDialogDriver& user) {
        EXPECT_EQ(user.Caption(), u"Name page") << "the active page's caption";
        EXPECT_FALSE(user.Enabled(ID_WIZBACK));
        EXPECT_FALSE(user.Visible(ID_WIZFINISH));
        EXPECT_TRUE(user.Type(kName, u"toolong"));  // cut to 5 by the field's limit
        EXPECT_EQ(user.Text(kName), u"toolo");
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_EQ(user.Caption(), u"Count page");
        EXPECT_TRUE(user.Visible(ID_WIZFINISH));
        EXPECT_FALSE(user.Visible(ID_WIZNEXT));
        EXPECT_TRUE(user.Type(kCount, u"123456"));
        // Going back leaves the page like Next does, so "123456", cut to "12345", is read into
        // m_second here.
        EXPECT_TRUE(user.Click(ID_WIZBACK));
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_TRUE(user.PressEnter()) << "Enter is Finish on the last page";
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    // Each page has one "init" although both are shown twice. The second page gets its own only
    // after the first is left, and Finish adds the last "leave".
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "Name page init", "Name page active", "Name page leave", "Count page init",
                         "Count page active", "Count page leave", "Name page active",
                         "Name page leave", "Count page active", "Count page leave"}));
    EXPECT_EQ(m_first.m_value, u"toolo");
    EXPECT_EQ(m_second.m_value, u"12345");
}

TEST_F(Wizard, AFailedCheckKeepsThePageAndCancelAsksThePage) {
    m_first.m_allowCancel = false;
    const INT_PTR result = Run([this](CDialogDriver& user) {
        // A value too long for the field, set by the program rather than typed.
        m_first.m_value = u"abcdefgh";
        // Must come before LimitText: the exchange runs DDV_MaxChars again, which would restore
        // the limit of 5.
        user.Owner(kName).UpdateData(FALSE);
        // Lifts the limit so that all 8 characters can be typed, leaving the check on Next
        // something to refuse.
        user.Owner(kName).LimitText(kName, 0);
        EXPECT_TRUE(user.Type(kName, u"abcdefgh"));
        EXPECT_TRUE(user.Click(ID_WIZNEXT));
        EXPECT_EQ(user.Caption(), u"Name page");
        EXPECT_EQ(user.Focus(), kName);
        // Close reports that the request was delivered, not that the dialog ended; OnQueryCancel
        // still returns false here.
        EXPECT_TRUE(user.Close());
        EXPECT_FALSE(user.Ended()) << "the page refused to cancel";
        m_first.m_allowCancel = true;
        EXPECT_TRUE(user.PressEscape());
    });
    EXPECT_EQ(result, IDCANCEL);
    // One box, from Next alone: the text is still too long during Close and Escape, so cancelling
    // does not validate the page.
    ASSERT_EQ(m_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(m_user.MessageBoxes()[0].text, u"Enter no more than 5 characters.");
}

constexpr UINT kTimedId = 620;
const DialogTemplate kTimed{
    kTimedId,
    u"Timed",
    u"MS Shell Dlg",
    8,
    100,
    50,
    WS_POPUP | WS_CAPTION,
    {{kName, ControlKind::ComboBox, u"", {5, 5, 80, 40}, kItem | CBS_DROPDOWNLIST}}};

class CTimedDlg : public CDialog {
  public:
    CTimedDlg() : CDialog(kTimed) {}
    int m_ticks = 0;
    UINT m_command = 0;

  protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        AppendSystemMenuItem(0, u"");
        AppendSystemMenuItem(0x10, u"&About");
        SetTimer(7, 5);
        return TRUE;
    }
    // Kills the timer from inside its own handler on the third tick, so m_ticks stays at 3 however
    // long the dialog remains open.
    void OnTimer(UINT_PTR id) override {
        EXPECT_EQ(id, 7u);
        if (++m_ticks == 3)
            KillTimer(7);
    }
    void OnSysCommand(UINT id) override { m_command = id; }
};

TEST(DialogTimers, TickWhileTheDialogWaitsUntilKilled) {
    CScriptedDialogBackend user;
    CScopedDialogBackend installed(&user);
    CTimedDlg dialog;
    user.Expect(kTimedId, [&](CDialogDriver& driver) {
        // The 5 s are only an upper bound; three ticks of 5 ms normally take far less.
        EXPECT_TRUE(driver.WaitUntil([&] { return dialog.m_ticks == 3; }, 5s));
        EXPECT_EQ(dialog.MillisecondsToNextTimer(), -1) << "killed";
        EXPECT_FALSE(driver.SystemCommand(0x20)) << "not in the menu";
        EXPECT_TRUE(driver.SystemCommand(0x10));
        dialog.AddString(kName, u"Alpha");
        dialog.AddString(kName, u"beta");
        dialog.AddString(kName, u"Bravo");
        // Without a sorting style the items keep the order of adding: 0, 1, 2. A start of -1
        // searches from the first item, and "B" finds "beta" because case is ignored.
        EXPECT_EQ(dialog.FindString(kName, -1, u"B"), 1);
        // The search begins after item 1, so "beta" is passed over and "Bravo" at 2 is found.
        EXPECT_EQ(dialog.FindString(kName, 1, u"b"), 2) << "searching on after the start";
        EXPECT_EQ(dialog.SelectString(kName, -1, u"al"), 0);
        EXPECT_EQ(driver.Text(kName), u"Alpha");
        EXPECT_EQ(dialog.SelectString(kName, -1, u"x"), CB_ERR);
        EXPECT_EQ(driver.Text(kName), u"Alpha") << "selection unchanged";
        driver.Close();
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.m_ticks, 3);
    EXPECT_EQ(dialog.m_command, 0x10u);
}

}  // namespace property_sheet_test
