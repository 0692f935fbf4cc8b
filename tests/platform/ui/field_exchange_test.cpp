// Field exchange through a dialog driven by the scripted backend: values load into the
// controls, typed values save back, and a value that does not pass shows its prompt, takes
// the focus and keeps the dialog open with the members untouched from that field on.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ddx.h"
#include "platform/ui/scripted_backend.h"

// Named, not anonymous: the constants below share names with other files of this program.
namespace field_exchange_test {

constexpr UINT kDialogId = 300;
constexpr int kName = 301;
constexpr int kCount = 302;
constexpr int kPort = 303;
constexpr int kEnabled = 304;
constexpr int kFirstKind = 305;
constexpr int kSecondKind = 306;
constexpr int kThirdKind = 307;
constexpr int kSpeed = 308;
constexpr int kAddress = 309;

constexpr DWORD kItem = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// WS_GROUP on the first radio button opens the group and the one on the combo box closes it, so
// the group is exactly A, B and C. Without the second flag the end of the group would not be
// marked there.
const DialogTemplate kFields{
    kDialogId,
    u"Fields",
    u"Microsoft Sans Serif",
    9,
    200,
    120,
    WS_POPUP | WS_CAPTION,
    {
        {kName, ControlKind::Edit, u"", {5, 5, 80, 12}, kItem},
        {kCount, ControlKind::Edit, u"", {5, 20, 80, 12}, kItem},
        {kPort, ControlKind::Edit, u"", {5, 35, 80, 12}, kItem},
        {kEnabled, ControlKind::CheckBox, u"Enabled", {5, 50, 80, 12}, kItem},
        {kFirstKind, ControlKind::RadioButton, u"A", {5, 65, 30, 12}, kItem | WS_GROUP},
        {kSecondKind, ControlKind::RadioButton, u"B", {40, 65, 30, 12}, kItem},
        {kThirdKind, ControlKind::RadioButton, u"C", {75, 65, 30, 12}, kItem},
        {kSpeed, ControlKind::ComboBox, u"", {5, 80, 80, 60}, kItem | WS_GROUP | CBS_DROPDOWNLIST},
        {kAddress, ControlKind::IpAddress, u"", {100, 5, 80, 12}, kItem},
        {IDOK, ControlKind::DefPushButton, u"OK", {100, 100, 40, 14}, kItem},
        {IDCANCEL, ControlKind::PushButton, u"Cancel", {150, 100, 40, 14}, kItem},
    },
};

// The initial values differ from zero and from an empty text, so a member that fails to load shows
// up in its control. The radio member holds a zero-based index within the group: 1 means B.
class CFieldsDlg : public CDialog {
  public:
    CFieldsDlg() : CDialog(kFields) {}

    WString m_name = u"QL-80";
    int m_count = -3;
    UINT m_port = 9100;
    int m_enabled = BST_CHECKED;
    int m_kind = 1;
    WString m_speed = u"19200";
    DWORD m_address = MAKEIPADDRESS(192, 168, 0, 10);

  protected:
    // The speeds must be in the list before the base class loads the members into the controls: a
    // drop-down list can show just what it contains, so 19200 would otherwise find no entry.
    BOOL OnInitDialog() override {
        for (const char16_t* speed : {u"9600", u"19200", u"38400"})
            AddString(kSpeed, speed);
        return CDialog::OnInitDialog();
    }
    // Runs in both directions, loading on opening and saving on OK. Order is part of the
    // behaviour: a failing field ends the exchange, so fields listed before it are already saved
    // and those after it keep their old values.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kName, m_name);
        // Must directly follow the transfer of the field it checks, because a failed check sends
        // the focus to the control handled last.
        DDV_MaxChars(pDX, m_name, 5);
        DDX_Text(pDX, kCount, m_count);
        DDX_Text(pDX, kPort, m_port);
        DDX_Check(pDX, kEnabled, m_enabled);
        // Takes the id of the group's first button; the other two are found through the group.
        DDX_Radio(pDX, kFirstKind, m_kind);
        DDX_CBString(pDX, kSpeed, m_speed);
        DDX_IPAddress(pDX, kAddress, m_address);
    }
};

// The backend is declared first so that it is still alive when the installing member is destroyed.
class FieldExchange : public ::testing::Test {
  protected:
    CScriptedDialogBackend m_backend;
    CScopedDialogBackend m_installed{&m_backend};
};

TEST_F(FieldExchange, MembersLoadIntoTheControlsAndTypedValuesSaveBack) {
    CFieldsDlg dialog;
    m_backend.Expect(kDialogId, [](CDialogDriver& user) {
        EXPECT_EQ(user.Text(kName), u"QL-80");
        EXPECT_EQ(user.Text(kCount), u"-3");
        EXPECT_EQ(user.Text(kPort), u"9100");
        EXPECT_EQ(user.Checked(kEnabled), BST_CHECKED);
        EXPECT_EQ(user.Checked(kSecondKind), BST_CHECKED);
        EXPECT_EQ(user.Checked(kFirstKind), BST_UNCHECKED);
        EXPECT_EQ(user.Text(kSpeed), u"19200");
        EXPECT_EQ(user.Text(kAddress), u"192.168.0.10");

        // The name's limit, set on loading, holds the typing to five characters.
        EXPECT_TRUE(user.Type(kName, u"QL-800X"));
        EXPECT_EQ(user.Text(kName), u"QL-80");
        EXPECT_TRUE(user.Type(kName, u"QL-58"));
        // Blanks around a number are accepted, and the port below takes the largest 32-bit
        // unsigned value.
        EXPECT_TRUE(user.Type(kCount, u"  42 "));
        EXPECT_TRUE(user.Type(kPort, u"4294967295"));
        EXPECT_TRUE(user.Click(kEnabled));
        // Choosing C clears B, as the buttons share a group, and saves as index 2.
        EXPECT_TRUE(user.Click(kThirdKind));
        EXPECT_EQ(user.Checked(kSecondKind), BST_UNCHECKED);
        EXPECT_TRUE(user.Select(kSpeed, u"38400"));
        EXPECT_TRUE(user.Type(kAddress, u"10.0.0.300"));
        EXPECT_TRUE(user.Click(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The members are read after DoModal has returned, when OK has already copied the controls
    // back.
    EXPECT_EQ(dialog.m_name, u"QL-58");
    EXPECT_EQ(dialog.m_count, 42);
    EXPECT_EQ(dialog.m_port, 4294967295u);
    EXPECT_EQ(dialog.m_enabled, static_cast<int>(BST_UNCHECKED));
    EXPECT_EQ(dialog.m_kind, 2);
    EXPECT_EQ(dialog.m_speed, u"38400");
    EXPECT_EQ(dialog.m_address, MAKEIPADDRESS(10, 0, 0, 255)) << "a field above 255 is 255";
    EXPECT_TRUE(m_backend.MessageBoxes().empty());
}

// What a number field keeps of a text that begins with a number.
TEST_F(FieldExchange, NumbersAreReadFromTheStartOfTheirText) {
    struct NumberCase {
        const char16_t* count;
        int savedCount;
        const char16_t* port;
        UINT savedPort;
    };
    // Unlike GetDlgItemInt, the exchange clamps numbers that are too large: 2147483648 is saved as
    // 2147483647, and 4294967296 as 4294967295. A negative port wraps instead, 4294967296 - 5 =
    // 4294967291. In 0x10 reading stops at the x, which leaves 0.
    const NumberCase cases[] = {
        {u"12a", 12, u"250 ms", 250u},
        {u"  +7", 7, u"\t0x10", 0u},
        {u"-2147483648", -2147483647 - 1, u"4294967295", 4294967295u},
        {u"2147483648", 2147483647, u"4294967296", 4294967295u},
        {u"-99999999999", -2147483647 - 1, u"-5", 4294967291u},
    };
    for (const NumberCase& c : cases) {
        // A new dialog and a new script per case, so no value can carry over from the case before.
        CFieldsDlg dialog;
        m_backend.Expect(kDialogId, [&](CDialogDriver& user) {
            EXPECT_TRUE(user.Type(kCount, c.count));
            EXPECT_TRUE(user.Type(kPort, c.port));
            EXPECT_TRUE(user.Click(IDOK));
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_count, c.savedCount) << WideToUtf8(c.count);
        EXPECT_EQ(dialog.m_port, c.savedPort) << WideToUtf8(c.port);
    }
    EXPECT_TRUE(m_backend.MessageBoxes().empty());
}

struct PromptCase {
    const char* name;
    int control;
    const char16_t* typed;
    const char16_t* prompt;
};

// Each row spoils one field while the others keep their valid initial values, so the prompt can
// come from that field alone. The name is seven characters long against a limit of five.
const PromptCase kPrompts[] = {
    {"NameTooLong", kName, u"QL-80II", u"Enter no more than 5 characters."},
    {"CountNotANumber", kCount, u"twelve", u"Enter an integer."},
    {"CountSignOnly", kCount, u" -", u"Enter an integer."},
    {"CountEmpty", kCount, u"", u"Enter an integer."},
    {"PortNotANumber", kPort, u"port 9100", u"Enter a positive integer."},
    {"PortBlank", kPort, u"   ", u"Enter a positive integer."},
};

// Adds the parameter to the existing fixture, so the prompt cases run with the same installed
// backend.
class FieldPrompts : public FieldExchange, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(FieldPrompts, ABadValueShowsItsPromptAndKeepsTheDialogOpen) {
    const PromptCase& c = GetParam();
    CFieldsDlg dialog;
    m_backend.Expect(kDialogId, [&](CDialogDriver& user) {
        // A programmatic text ignores the edit's limit, as WM_SETTEXT does.
        user.Dialog().SetDlgItemText(c.control, c.typed);
        EXPECT_TRUE(user.Type(kEnabled, u"x") == false) << "a check box takes no typing";
        // Changes a field that comes after all the tested ones in the exchange. If saving went on
        // past the failure, the member would become 2.
        EXPECT_TRUE(user.Click(kThirdKind));
        EXPECT_TRUE(user.Click(IDOK));
        EXPECT_FALSE(user.Ended());
        EXPECT_EQ(user.Focus(), c.control);
        // Cancel closes without saving, so the bad value still in the control causes no second
        // prompt and the count of one box below holds.
        EXPECT_TRUE(user.Click(IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    const auto boxes = m_backend.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.prompt);
    EXPECT_EQ(boxes[0].caption, u"Fields");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0].ownerDialogId, kDialogId);
    // The exchange stopped at the failing field: the radio choice after it was not saved.
    EXPECT_EQ(dialog.m_kind, 1);
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Prompts, FieldPrompts, ::testing::ValuesIn(kPrompts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldExchange, PromptsCarryTheApplicationTitleWhenOneIsSet) {
    SetAppTitle(u"QuorelPOSSetup");
    CFieldsDlg dialog;
    m_backend.Expect(kDialogId, [](CDialogDriver& user) {
        EXPECT_TRUE(user.Type(kCount, u"-"));
        EXPECT_TRUE(user.Click(IDOK));
    });
    // The refused OK leaves the dialog open when the script returns, and the backend then closes
    // it.
    dialog.DoModal();
    // The title is not tied to the dialog, so it is put back before the ASSERT, which could leave
    // the test early and let the title reach later tests that expect the dialog's own caption.
    SetAppTitle(u"");
    const auto boxes = m_backend.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"QuorelPOSSetup");
}

}  // namespace field_exchange_test
