// The modal run and the control operations: what happens with no backend, with an
// unscripted dialog, with a script that ends early; messages posted from other threads
// during the modal loop; controls a user cannot reach; lists, trees and message boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/scripted_backend.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kDialogId = 400;
constexpr int kLabel = 401;
constexpr int kApply = 402;
constexpr int kHidden = 403;
constexpr int kNames = 404;
constexpr int kTree = 405;
constexpr int kNested = 406;
constexpr UINT WM_APP_SHOW = WM_USER + 7;

// Style of a control the user can reach. The template makes exceptions by adding WS_DISABLED or by
// leaving WS_VISIBLE out.
constexpr DWORD kItem = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Apply starts disabled and Hidden lacks WS_VISIBLE, which the test of unreachable controls relies
// on. LBS_SORT makes the position of a name in the list depend on its text, not on the order of
// adding.
const DialogTemplate kRuntime{
    kDialogId,
    u"Runtime",
    u"Microsoft Sans Serif",
    9,
    200,
    150,
    WS_POPUP | WS_CAPTION,
    {
        {kLabel, ControlKind::Static, u"waiting", {5, 5, 100, 10}, WS_CHILD | WS_VISIBLE},
        {kApply, ControlKind::PushButton, u"Apply", {5, 20, 40, 14}, kItem | WS_DISABLED},
        {kHidden, ControlKind::PushButton, u"Hidden", {50, 20, 40, 14}, WS_CHILD | WS_TABSTOP},
        {kNames, ControlKind::ListBox, u"", {5, 40, 80, 50}, kItem | LBS_SORT},
        {kTree, ControlKind::TreeView, u"", {90, 40, 100, 80}, kItem},
        {kNested, ControlKind::PushButton, u"More", {50, 130, 40, 14}, kItem},
        {IDOK, ControlKind::DefPushButton, u"OK", {100, 130, 40, 14}, kItem},
        {IDCANCEL, ControlKind::PushButton, u"Cancel", {150, 130, 40, 14}, kItem},
    },
};

// Counts the callbacks it receives, so a test can tell from outside which of them ran and how
// often. Counters belong to the object and are not reset between runs; the tests use a fresh
// dialog for each DoModal.
class CRuntimeDlg : public CDialog {
  public:
    CRuntimeDlg() : CDialog(kRuntime) {}

    int m_inits = 0;
    int m_cancels = 0;
    int m_destroys = 0;
    int m_applies = 0;
    int m_selectionChanges = 0;
    INT_PTR m_nestedResult = 0;

  protected:
    BOOL OnInitDialog() override {
        ++m_inits;
        return CDialog::OnInitDialog();
    }
    // Counting comes first, then the base class ends the dialog. Closing by the backend arrives
    // here too, which is how the tests see an unanswered dialog being cancelled.
    void OnCancel() override {
        ++m_cancels;
        CDialog::OnCancel();
    }
    void OnDestroy() override { ++m_destroys; }
    // Both id and notification code must match, and TRUE reports the command as handled. Anything
    // else, OK and Cancel included, goes to the base class, without which those buttons would not
    // end the dialog.
    BOOL OnCommand(int id, int code) override {
        if (id == kApply && code == BN_CLICKED) {
            ++m_applies;
            return TRUE;
        }
        if (id == kNested && code == BN_CLICKED) {
            // The inner dialog has the same template id as this one, and its modal run takes place
            // inside this handler. The click that opened it therefore returns after the inner
            // dialog has ended and its result is stored.
            CRuntimeDlg inner;
            m_nestedResult = inner.DoModal();
            return TRUE;
        }
        return CDialog::OnCommand(id, code);
    }
    BOOL OnNotify(int id, int code) override {
        if (id == kTree && code == TVN_SELCHANGEDW)
            ++m_selectionChanges;
        return TRUE;
    }
    // Handles the private message by changing the label, a visible effect a script can read. The
    // rest must reach the base class, among it the WM_COMMAND that another thread posts to press
    // OK.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP_SHOW) {
            SetDlgItemText(kLabel, u"card read");
            return 0;
        }
        return CDialog::OnMessage(message, wParam, lParam);
    }
};

TEST(DialogWithoutBackend, CannotBeShownAndShowsNoMessageBox) {
    // The test programs run without a display, so no window backend is loaded either.
    ASSERT_EQ(GetDialogBackend(), nullptr);
    ASSERT_EQ(GetDisplayDialogBackend(), nullptr);
    CRuntimeDlg dialog;
    // -1, as Windows answers for a dialog it cannot create: no caller mistakes it for a
    // dialog the user closed.
    EXPECT_EQ(dialog.DoModal(), -1);
    // Zero counts show that the failure comes before any callback: a dialog that was never created
    // is neither initialized nor cancelled nor destroyed.
    EXPECT_EQ(dialog.m_inits, 0);
    EXPECT_EQ(dialog.m_cancels, 0);
    EXPECT_EQ(dialog.m_destroys, 0);
    EXPECT_FALSE(dialog.IsRunning());
    // Zero is not the id of a button, so a caller can tell it from both Yes and No.
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_YESNO), 0);
    EXPECT_EQ(dialog.GetDlgItemText(kLabel), u"") << "no controls once DoModal returned";
}

// Member order matters: the backend is constructed before the object that installs it and
// destroyed after it, so the installed pointer never outlives its target.
class ScriptedDialogs : public ::testing::Test {
  protected:
    CScriptedDialogBackend m_backend;
    CScopedDialogBackend m_installed{&m_backend};
};

TEST_F(ScriptedDialogs, AnUnscriptedDialogIsClosedAtOnceAndRecorded) {
    CRuntimeDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The automatic close goes through OnCancel like a user's Cancel, so the dialog's own clean-up
    // code gets its turn.
    EXPECT_EQ(dialog.m_cancels, 1);
    const auto shown = m_backend.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kDialogId);
    EXPECT_FALSE(shown[0].scripted);
    EXPECT_EQ(shown[0].textsAtStart.at(kLabel), u"waiting");
    EXPECT_EQ(shown[0].result, IDCANCEL);
}

TEST_F(ScriptedDialogs, AScriptThatEndsWithTheDialogOpenClosesIt) {
    CRuntimeDlg dialog;
    // An empty script is not the same as none: it is taken from the queue, as the pending count
    // below shows, and the dialog is closed once it returns.
    m_backend.Expect(kDialogId, [](CDialogDriver&) {});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_cancels, 1);
    EXPECT_EQ(m_backend.PendingScripts(), 0u);
}

TEST_F(ScriptedDialogs, UnreachableControlsRefuseTheUser) {
    CRuntimeDlg dialog;
    m_backend.Expect(kDialogId, [&](CDialogDriver& user) {
        EXPECT_FALSE(user.Click(kApply)) << "disabled";
        EXPECT_FALSE(user.Click(kHidden)) << "hidden";
        EXPECT_FALSE(user.Click(kLabel)) << "a label is no button";
        EXPECT_FALSE(user.Click(999)) << "not in the template";
        // Enabling the button makes the same click succeed. The final count of one also proves
        // that the refused clicks, before this and after OK, never reached OnCommand.
        user.Dialog().EnableDlgItem(kApply, TRUE);
        EXPECT_TRUE(user.Click(kApply));
        EXPECT_TRUE(user.Click(IDOK));
        EXPECT_FALSE(user.Click(kApply)) << "the dialog has ended";
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_applies, 1);
}

TEST_F(ScriptedDialogs, MessagesPostedFromAnotherThreadAreHandledDuringTheModalLoop) {
    CRuntimeDlg dialog;
    std::thread poster;
    HWND hwnd = nullptr;
    m_backend.Expect(kDialogId, [&](CDialogDriver& user) {
        hwnd = user.Dialog().GetSafeHwnd();
        ASSERT_NE(hwnd, nullptr);
        // The handle is copied into the thread, which then needs neither the dialog object nor the
        // test's variable.
        poster = std::thread([target = hwnd] {
            PostMessageW(target, WM_APP_SHOW, 0, 0);
            // WM_COMMAND carries the control id in the low word and the notification code in the
            // high word. It is posted second, so the label has changed by the time OK ends the
            // dialog.
            PostMessageW(target, WM_COMMAND, IDOK | (BN_CLICKED << 16), 0);
        });
        EXPECT_TRUE(user.WaitUntil([&] { return user.Ended(); }, 10s));
        // The dialog has ended but DoModal has not returned, so its controls can still be read
        // here.
        EXPECT_EQ(user.Text(kLabel), u"card read");
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    poster.join();
    // The window is gone with the dialog: a late post fails instead of reaching it.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(PostMessageW(hwnd, WM_APP_SHOW, 0, 0));
}

TEST_F(ScriptedDialogs, ADialogOpenedFromADialogTakesTheNextScriptForItsId) {
    CRuntimeDlg dialog;
    // Scripts for one id are used in the order they were queued. The outer dialog takes this one
    // on opening, its click opens the inner dialog, and that takes the second. Since this script
    // then returns with the outer dialog open, the outer result is IDCANCEL.
    m_backend.Expect(kDialogId, [](CDialogDriver& user) { EXPECT_TRUE(user.Click(kNested)); });
    m_backend.Expect(kDialogId, [](CDialogDriver& user) { EXPECT_TRUE(user.Click(IDOK)); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_nestedResult, IDOK);
    const auto shown = m_backend.Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].result, IDOK) << "the inner dialog ends first";
    EXPECT_EQ(shown[1].result, IDCANCEL);
}

TEST_F(ScriptedDialogs, SortedListsAndTrees) {
    CRuntimeDlg dialog;
    m_backend.Expect(kDialogId, [&](CDialogDriver& user) {
        CDialog& d = user.Dialog();
        for (const char16_t* name : {u"QL-80", u"ql-58", u"QL-300", u"Alpha"})
            d.AddString(kNames, name);
        // Order ignores case and compares characters, not numbers: after the common QL- the digits
        // 3, 5 and 8 decide, so QL-300 comes before ql-58.
        EXPECT_EQ(user.Items(kNames),
                  (std::vector<WString>{u"Alpha", u"QL-300", u"ql-58", u"QL-80"}));
        // A start of -1 searches from the top. The match ignores case but needs the whole text, so
        // a bare QL finds nothing.
        EXPECT_EQ(d.FindStringExact(kNames, -1, u"QL-58"), 2);
        // The search begins after the given index and wraps: 3, 0, 1, then 2 itself.
        EXPECT_EQ(d.FindStringExact(kNames, 2, u"ql-58"), 2) << "searching round once";
        EXPECT_EQ(d.FindStringExact(kNames, -1, u"QL"), LB_ERR);
        EXPECT_TRUE(user.Select(kNames, 3));
        // DeleteString returns the number of items left, 4 - 1 = 3. The selected QL-80 moves from
        // index 3 to 2; deleting it next leaves no selection.
        EXPECT_EQ(d.DeleteString(kNames, 0), 3);
        EXPECT_EQ(user.Selection(kNames), 2) << "the selection follows its item";
        EXPECT_EQ(d.DeleteString(kNames, 2), 2);
        EXPECT_EQ(user.Selection(kNames), LB_ERR);

        const HTREEITEM printers = d.InsertTreeItem(kTree, u"POSPrinter");
        const HTREEITEM drawers = d.InsertTreeItem(kTree, u"CashDrawer");
        // QL-300 is inserted after this item but becomes the first child because of TVI_SORT. The
        // two roots are added without it and keep their insertion order, although CashDrawer would
        // sort first.
        const HTREEITEM ql80 = d.InsertTreeItem(kTree, u"QL-80", printers, TVI_SORT);
        d.InsertTreeItem(kTree, u"QL-300", printers, TVI_SORT);
        d.InsertTreeItem(kTree, u"QLStdCD", drawers);
        EXPECT_EQ(d.GetTreeItemText(kTree, d.GetNextTreeItem(kTree, printers, TVGN_CHILD)),
                  u"QL-300");
        EXPECT_EQ(d.GetNextTreeItem(kTree, ql80, TVGN_PARENT), printers);
        EXPECT_EQ(d.GetNextTreeItem(kTree, printers, TVGN_NEXT), drawers);
        EXPECT_EQ(d.GetTreeCount(kTree), 5);
        EXPECT_TRUE(user.SelectTreeItem(kTree, {u"POSPrinter", u"QL-80"}));
        EXPECT_EQ(d.GetNextTreeItem(kTree, nullptr, TVGN_CARET), ql80);
        // A path that does not lead to an item fails without a notification, so it adds nothing to
        // the count checked at the end.
        EXPECT_FALSE(user.SelectTreeItem(kTree, {u"POSPrinter", u"QL-9"}));
        // Deleting a branch drops its children and a selection inside it.
        EXPECT_TRUE(d.DeleteTreeItem(kTree, printers));
        // Of five items the branch takes three, POSPrinter and its two children. The handle of a
        // deleted child then yields an empty text.
        EXPECT_EQ(d.GetTreeCount(kTree), 2);
        EXPECT_EQ(d.GetNextTreeItem(kTree, nullptr, TVGN_CARET), nullptr);
        EXPECT_EQ(d.GetTreeItemText(kTree, ql80), u"");
        user.Close();
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.m_selectionChanges, 2) << "selected, then lost with its branch";
}

TEST_F(ScriptedDialogs, GetDlgItemIntReadsTheLeadingNumberInRange) {
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit. A
    // value outside the requested range is a failure with result 0, not a clamped number:
    // 4294967295 still fits unsigned, 4294967296 does not.
    const Case cases[] = {
        {u" 250ms", FALSE, TRUE, 250u},
        {u"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {u"-5", FALSE, FALSE, 0u},
        {u"4294967295", FALSE, TRUE, 4294967295u},
        {u"4294967296", FALSE, FALSE, 0u},
        {u"2147483648", TRUE, FALSE, 0u},
        {u"-2147483648", TRUE, TRUE, 0x80000000u},
        {u"ms", FALSE, FALSE, 0u},
    };
    CRuntimeDlg dialog;
    m_backend.Expect(kDialogId, [&](CDialogDriver& user) {
        for (const Case& c : cases) {
            user.Dialog().SetDlgItemText(kLabel, c.text);
            // Starts at a value that is neither TRUE nor FALSE, so a call that left it unwritten
            // would be noticed.
            BOOL translated = -1;
            EXPECT_EQ(user.Dialog().GetDlgItemInt(kLabel, &translated, c.isSigned), c.value)
                << WideToUtf8(c.text);
            EXPECT_EQ(translated, c.translated) << WideToUtf8(c.text);
        }
        BOOL translated = -1;
        EXPECT_EQ(user.Dialog().GetDlgItemInt(999, &translated, TRUE), 0u);
        EXPECT_EQ(translated, FALSE);
    });
    dialog.DoModal();
}

TEST_F(ScriptedDialogs, MessageBoxesTakeQueuedAnswersElseTheirDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    };
    // No answer is queued yet, so these boxes return their default button: with MB_DEFBUTTON2,
    // OK/Cancel gives its second button, Cancel.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxW(nullptr, u"t", nullptr, c.type), c.answer) << c.type;
    // A queued answer wins over the default, which would be Yes here.
    m_backend.AnswerMessageBox(IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Delete the device?", u"Setup", MB_YESNO), IDNO);
    const auto boxes = m_backend.MessageBoxes();
    // The boxes answered by default are recorded as well, in the order shown: six cases and the
    // one with a queued answer make seven.
    ASSERT_EQ(boxes.size(), std::size(cases) + 1);
    EXPECT_EQ(boxes[0].caption, u"Error") << "no caption";
    EXPECT_EQ(boxes.back().text, u"Delete the device?");
    EXPECT_EQ(boxes.back().ownerDialogId, 0u);
}

}  // namespace
