// CDialog: a modal dialog built from a template, with the operations its logic uses on its
// controls by id (texts, enable and show, check boxes and radio groups, list and combo boxes,
// tree items, IP addresses), field exchange (platform/ui/ddx.h) and message boxes. A dialog
// derives from CDialog, overrides OnInitDialog, DoDataExchange and the handlers it needs, and
// is run by DoModal.
//
// Contract:
// - DoModal runs on the calling thread and returns when the dialog has ended. While it runs
//   the dialog has a window (GetSafeHwnd) to which any thread may post messages; they are
//   handled on the dialog's thread by OnMessage, together with the thread's other window
//   messages, as a Windows modal loop does (the service objects' hidden windows keep working).
// - Every other function is for the dialog's own thread. Control operations work from the
//   start of DoModal (OnInitDialog) until it returns and fail as Win32 does (FALSE, 0, LB_ERR,
//   empty) for an id the template does not have, a control of another kind, or a dialog that
//   is not running.
// - Programmatic changes send no WM_COMMAND notifications, as on Windows; a tree's selection
//   change is notified either way (TVN_SELCHANGED).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/ui/control_state.h"
#include "platform/ui/ui.h"

class CDataExchange;
class IDialogBackend;

class CDialog {
  public:
    explicit CDialog(const DialogTemplate& dialogTemplate);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Creates the controls and the window, runs OnInitDialog and the backend's modal loop, then
    // OnDestroy. Returns the value given to EndDialog, or -1 when the dialog cannot run:
    // already running, no window, or nobody to show it to (no backend installed, and no
    // display for the window backend, platform/ui/backend.h); OnInitDialog has not run then.
    INT_PTR DoModal();
    // Modeless, inside parent (a property sheet's page): creates the controls and the window
    // and runs OnInitDialog; the parent's backend shows it. FALSE when it is running already
    // or the parent is not. DestroyDialog runs OnDestroy and lets the controls go.
    BOOL Create(CDialog* parent);
    void DestroyDialog();
    CDialog* GetParentDialog() const { return m_parent; }
    // The modeless dialog shown inside this one at present (a property sheet's active page),
    // or null. Backends draw it; scripted users reach its controls through this dialog.
    virtual CDialog* ActiveChild() const { return nullptr; }
    // Ends the modal loop with result; the dialog's controls stay readable until DoModal
    // returns.
    void EndDialog(INT_PTR result);

    const DialogTemplate& Template() const { return m_template; }
    // The caption (the template's until changed).
    void SetWindowText(WStringView caption);
    const WString& GetWindowText() const { return m_caption; }
    // The window's icons (ICON_BIG / ICON_SMALL); returns the one replaced.
    HICON SetIcon(HICON icon, int which);
    HICON GetIcon(int which) const;
    HWND GetSafeHwnd() const { return m_hWnd; }
    bool IsRunning() const { return m_running; }
    bool IsEnded() const { return m_ended; }
    // The value given to EndDialog (0 before).
    INT_PTR Result() const { return m_result; }
    // The dialog object whose window hwnd is, or null.
    static CDialog* FromHandle(HWND hwnd);

    // Texts. An IP address control reads as "a.b.c.d"; a drop-down list as its selection.
    BOOL SetDlgItemText(int id, WStringView text);
    WString GetDlgItemText(int id) const;
    BOOL SetDlgItemInt(int id, UINT value, BOOL isSigned);
    // The number the text begins with (after blanks; what follows is ignored). *translated
    // (if given) is FALSE when there is none, when it is out of range, or when it is negative
    // and isSigned is FALSE.
    UINT GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const;
    // Edits: the most characters a user may type (0: no limit).
    BOOL LimitText(int id, UINT limit);

    // Enable and show (EnableWindow / ShowWindow of the item).
    BOOL EnableDlgItem(int id, BOOL enable);
    BOOL IsDlgItemEnabled(int id) const;
    BOOL ShowDlgItem(int id, int cmdShow);
    BOOL IsDlgItemVisible(int id) const;
    // The control that has the focus (0 for none).
    BOOL GotoDlgCtrl(int id);
    int GetFocusId() const { return m_focus; }

    // Check boxes and radio buttons.
    BOOL CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Checks check and clears every other radio button whose id lies in [first, last].
    BOOL CheckRadioButton(int first, int last, int check);
    // The checked radio button with an id in [first, last], or 0.
    int GetCheckedRadioButton(int first, int last) const;
    // The radio buttons of the group that id belongs to, in template order.
    std::vector<int> RadioGroup(int id) const;

    // List and combo boxes. AddString keeps a sorted (LBS_SORT / CBS_SORT) list sorted.
    int AddString(int id, WStringView text);
    int InsertString(int id, int index, WStringView text);  // index -1: at the end
    int DeleteString(int id, int index);                    // the count left, or LB_ERR
    BOOL ResetContent(int id);
    int GetCount(int id) const;
    int GetCurSel(int id) const;
    int SetCurSel(int id, int index);  // -1 clears; LB_ERR for an index out of range
    WString GetItemText(int id, int index) const;
    // The first item after startAfter (-1: from the top) whose text equals text ignoring
    // case, searching round once; LB_ERR when none.
    int FindStringExact(int id, int startAfter, WStringView text) const;
    // The first item after startAfter (-1: from the top) whose text begins with prefix,
    // ignoring case, searching round once; LB_ERR when none (LB_FINDSTRING).
    int FindString(int id, int startAfter, WStringView prefix) const;
    // Selects what FindString finds (CB_SELECTSTRING); LB_ERR, selection unchanged, when none.
    int SelectString(int id, int startAfter, WStringView prefix);
    int SetItemData(int id, int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int id, int index) const;

    // Tree views. after: TVI_FIRST, TVI_LAST, TVI_SORT or a sibling.
    HTREEITEM InsertTreeItem(int id, WStringView text, HTREEITEM parent = TVI_ROOT,
                             HTREEITEM after = TVI_LAST, LPARAM data = 0);
    // Removes an item with its children; TVI_ROOT (or null) removes all.
    BOOL DeleteTreeItem(int id, HTREEITEM item);
    WString GetTreeItemText(int id, HTREEITEM item) const;
    BOOL SetTreeItemText(int id, HTREEITEM item, WStringView text);
    LPARAM GetTreeItemData(int id, HTREEITEM item) const;
    BOOL SetTreeItemData(int id, HTREEITEM item, LPARAM data);
    // TVGN_ROOT, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT, TVGN_CHILD, TVGN_CARET; null when none.
    HTREEITEM GetNextTreeItem(int id, HTREEITEM item, UINT relation) const;
    // Selects item (null: none) and notifies TVN_SELCHANGED when the selection changes.
    BOOL SelectTreeItem(int id, HTREEITEM item);
    BOOL ExpandTreeItem(int id, HTREEITEM item, UINT code);
    bool IsTreeItemExpanded(int id, HTREEITEM item) const;
    int GetTreeCount(int id) const;

    // Makes item (null: none) the tree's drop target, drawn highlighted beside the selection.
    BOOL SelectDropTarget(int id, HTREEITEM item);

    // IP address controls.
    BOOL SetAddress(int id, DWORD address);
    // The number of fields that are not blank; blank fields read as 0.
    int GetAddress(int id, DWORD* address) const;
    BOOL ClearAddress(int id);
    BOOL IsAddressBlank(int id) const;

    // Timers: WM_TIMER (wParam the timer id) every elapse milliseconds while the dialog runs,
    // handled by OnTimer on the dialog's thread. SetTimer with an id in use restarts that
    // timer. SetTimer returns id, or 0 when the dialog is not running or id is 0.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // The window's system menu: items appended after the standard ones (id 0 and no text: a
    // separator). Choosing one sends WM_SYSCOMMAND to OnSysCommand.
    struct SystemMenuItem {
        UINT id = 0;
        WString text;
    };
    BOOL AppendSystemMenuItem(UINT id, WStringView text);
    const std::vector<SystemMenuItem>& SystemMenu() const { return m_systemMenu; }

    // A message box owned by this dialog (MessageBoxW).
    int MessageBox(WStringView text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // Field exchange: TRUE saves the controls into the members after validating them (a
    // failure has shown its prompt, focused its control and returns FALSE); FALSE loads the
    // controls from the members.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // For backends: the controls in template order, a control by id (null when the template
    // lacks it or the dialog is not running), and the user's actions, delivered after the
    // backend has changed the control's state.
    const std::vector<int>& ControlIds() const { return m_order; }
    const ControlState* FindControl(int id) const;
    ControlState* MutableControl(int id);
    void UserCommand(int id, int code);
    void UserNotify(int id, int code);
    void UserSystemCommand(UINT id);
    // For backends' loops: delivers WM_TIMER for the timers that are due (of this dialog and
    // its active child), and tells how long until the next one is (-1: none).
    void FireDueTimers();
    int MillisecondsToNextTimer() const;

  protected:
    // Loads the controls (UpdateData(FALSE)); TRUE.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // Saves and validates the controls and ends the dialog with IDOK when they pass.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel();
    // WM_COMMAND: IDOK and IDCANCEL clicks go to OnOK and OnCancel. TRUE when handled.
    virtual BOOL OnCommand(int id, int code);
    // WM_NOTIFY from a tree view or IP address control. TRUE when handled.
    virtual BOOL OnNotify(int id, int code);
    // WM_TIMER of a timer set with SetTimer.
    virtual void OnTimer(UINT_PTR id) { (void)id; }
    // WM_SYSCOMMAND of a system menu item.
    virtual void OnSysCommand(UINT id) { (void)id; }
    // Messages posted to the dialog's window: WM_COMMAND (wParam: id | code << 16) to
    // OnCommand, WM_CLOSE to OnCancel, WM_TIMER to OnTimer, WM_SYSCOMMAND to OnSysCommand;
    // others answer 0.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // After the modal loop, while the controls can still be read.
    virtual void OnDestroy() {}

  private:
    struct Timer {
        UINT_PTR id = 0;
        std::chrono::milliseconds elapse{0};
        std::chrono::steady_clock::time_point due;
    };

    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool Start(IDialogBackend* backend);
    void Finish();
    const ControlState* Find(int id, ControlKind kind) const;
    ControlState* Find(int id, ControlKind kind);
    const ControlState* FindList(int id) const;  // list box or combo box
    ControlState* FindList(int id);
    void Changed(int id);
    // The first list item after startAfter, searching round once, that matches; LB_ERR.
    int FindItem(int id, int startAfter, const std::function<bool(const WString&)>& matches) const;
    void RemoveTreeItem(ControlState& tree, HTREEITEM item);

    const DialogTemplate& m_template;
    std::map<int, ControlState> m_controls;
    std::vector<int> m_order;
    HWND m_hWnd = nullptr;
    IDialogBackend* m_backend = nullptr;
    bool m_running = false;
    bool m_ended = false;
    INT_PTR m_result = 0;
    int m_focus = 0;
    CDialog* m_parent = nullptr;  // the dialog this modeless one is shown in
    WString m_caption;
    HICON m_icons[2] = {nullptr, nullptr};
    std::vector<Timer> m_timers;
    std::vector<SystemMenuItem> m_systemMenu;
};
