// A dialog backend without a display, for tests: each expected dialog runs a script that acts
// as the user (clicks, typing, selections) and reads what the dialog shows; message boxes are
// answered from a queue; every dialog and message box shown is recorded.
//
// A dialog with no script waiting for its id is closed at once through its close box
// (IDCANCEL) and recorded as unscripted. A script that returns while its dialog is still open has
// the dialog closed through its close box (IDCANCEL). A message box with no answer queued gets its
// default button (the first, or the one MB_DEFBUTTONn names).
//
// Contract: Expect / AnswerMessageBox / the records from any thread (one lock guards them; it
// is never held while a script or a dialog runs). Scripts run on the dialog's thread, inside
// DoModal; window messages of that thread are handled after every action and while waiting.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>

#include "platform/sync/mutex.h"
#include "platform/ui/backend.h"
#include "platform/ui/dialog.h"

// What a script may do with the dialog it drives. Each action is refused (false) when the
// dialog has ended, or when the control is missing, hidden, disabled or of another kind, as a
// user could not do it either. A control id the dialog lacks is looked up in the dialog shown
// inside it (a property sheet's active page), as a user sees both as one window.
class CDialogDriver {
  public:
    explicit CDialogDriver(CDialog& dialog) : m_dialog(dialog) {}

    CDialog& Dialog() { return m_dialog; }
    UINT DialogId() const { return m_dialog.Template().id; }
    bool Ended() const { return m_dialog.IsEnded(); }

    // The dialog that holds control id: this one, or the one shown inside it.
    CDialog& Owner(int id) const;

    // What the dialog shows.
    WString Caption() const { return m_dialog.GetWindowText(); }
    WString Text(int id) const { return Owner(id).GetDlgItemText(id); }
    std::string TextUtf8(int id) const { return WideToUtf8(Text(id)); }
    bool Enabled(int id) const { return Owner(id).IsDlgItemEnabled(id); }
    bool Visible(int id) const { return Owner(id).IsDlgItemVisible(id); }
    UINT Checked(int id) const { return Owner(id).IsDlgButtonChecked(id); }
    std::vector<WString> Items(int id) const;
    int Selection(int id) const { return Owner(id).GetCurSel(id); }
    // The focused control: the inner dialog's when it has one, else this dialog's.
    int Focus() const;
    // The texts of a tree's items, depth first, children indented by two blanks each level.
    std::vector<WString> TreeLines(int id) const;

    // The user's actions. Click: a push button, check box (toggles) or radio button (checks,
    // clearing its group), then BN_CLICKED. Type: replaces an edit's or editable combo box's
    // text, cut to its limit, then EN_CHANGE / CBN_EDITCHANGE; an IP address control takes
    // "a.b.c.d". Select: a list or combo item by index or text, then LBN_SELCHANGE /
    // CBN_SELCHANGE. SelectTreeItem: by the texts from a top-level item down. Close: the
    // close box (IDCANCEL).
    bool Click(int id);
    bool Type(int id, WStringView text);
    bool Select(int id, int index);
    bool Select(int id, WStringView text);
    bool SelectTreeItem(int id, const std::vector<WString>& path);
    bool Close();
    // Chooses an item of the window's system menu (WM_SYSCOMMAND); false when it has none.
    bool SystemCommand(UINT id);
    // Keys with their dialog meaning: Enter (IDOK, the default button) and Esc (IDCANCEL).
    bool PressEnter();
    bool PressEscape() { return Close(); }

    // Handles the thread's pending window messages and the dialog's due timers.
    void Pump();
    // Handles window messages and timers until predicate holds (true) or limit passes (false).
    bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit);

  private:
    ControlState* Usable(int id);

    CDialog& m_dialog;
};

using DialogScript = std::function<void(CDialogDriver&)>;

class CScriptedDialogBackend : public IDialogBackend {
  public:
    struct ShownDialog {
        UINT id = 0;
        WString caption;
        std::map<int, WString> textsAtStart;  // every addressable control, after initialisation
        INT_PTR result = 0;
        bool scripted = false;
    };
    struct ShownMessageBox {
        UINT ownerDialogId = 0;  // 0 when not owned by a dialog
        WString text;
        WString caption;
        UINT type = 0;
        int answer = 0;
    };

    // The next dialog with this id runs script; scripts for one id run in the order given.
    void Expect(UINT dialogId, DialogScript script);
    // The next message box gets this answer.
    void AnswerMessageBox(int answer);

    std::vector<ShownDialog> Dialogs() const;
    std::vector<ShownMessageBox> MessageBoxes() const;
    size_t PendingScripts() const;

    void RunModalLoop(CDialog& dialog) override;
    int MessageBox(HWND owner, WStringView text, LPCWSTR caption, UINT type) override;

  private:
    mutable CMutex m_lock;
    std::multimap<UINT, DialogScript> m_scripts GUARDED_BY(m_lock);  // in order per id
    std::deque<int> m_answers GUARDED_BY(m_lock);
    std::vector<ShownDialog> m_dialogs GUARDED_BY(m_lock);
    std::vector<ShownMessageBox> m_messageBoxes GUARDED_BY(m_lock);
};
