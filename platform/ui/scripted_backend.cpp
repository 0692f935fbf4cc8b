/*
 * Plays the user's part for dialogs that have no screen. RunModalLoop records what a dialog shows
 * at the start, takes a script stored for its id and runs it with a CDialogDriver on the stack.
 * Driver actions check that the dialog is still open and any control they address is usable,
 * update the dialog, then pump the thread's messages, so the dialog has reacted before the
 * script's next step. Scripts, queued answers and records are shared between threads under m_lock,
 * while the driver works on its one dialog without a lock.
 */
#include "platform/ui/scripted_backend.h"

#include <algorithm>

#include "platform/sync/sync.h"

namespace {

// The rows are indexed by the button bits of type, so they must stay in the order of the MB_
// values 0 to 5. MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103: row 3, column 1, so IDNO. A 0 marks a
// button the box lacks: MB_OKCANCEL | MB_DEFBUTTON3 finds 0 and falls back to the first button,
// IDOK.
int DefaultAnswer(UINT type) {
    static constexpr int kButtons[][3] = {
        {IDOK, 0, 0},                  // MB_OK
        {IDOK, IDCANCEL, 0},           // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
        {IDYES, IDNO, 0},              // MB_YESNO
        {IDRETRY, IDCANCEL, 0},        // MB_RETRYCANCEL
    };
    const UINT buttons = type & MB_TYPEMASK;
    if (buttons >= std::size(kButtons))
        return IDOK;
    // The mask leaves 0 to 15 after the shift, hence the check against the three columns below.
    const UINT which = (type & MB_DEFMASK) >> 8;
    const int answer = which < 3 ? kButtons[buttons][which] : 0;
    return answer != 0 ? answer : kButtons[buttons][0];
}

bool Clickable(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

}  // namespace

// --- driver

CDialog& CDialogDriver::Owner(int id) const {
    // The outer dialog wins when both hold the id. When neither does, the outer one is returned,
    // so callers always get a dialog and must test for the control themselves.
    if (!m_dialog.FindControl(id)) {
        if (CDialog* child = m_dialog.ActiveChild(); child && child->FindControl(id))
            return *child;
    }
    return m_dialog;
}

int CDialogDriver::Focus() const {
    const CDialog* child = m_dialog.ActiveChild();
    return child && child->GetFocusId() != 0 ? child->GetFocusId() : m_dialog.GetFocusId();
}

std::vector<WString> CDialogDriver::Items(int id) const {
    std::vector<WString> items;
    const CDialog& owner = Owner(id);
    const int count = owner.GetCount(id);
    for (int i = 0; i < count; ++i)
        items.push_back(owner.GetItemText(id, i));
    return items;
}

std::vector<WString> CDialogDriver::TreeLines(int id) const {
    std::vector<WString> lines;
    const CDialog& owner = Owner(id);
    // Siblings are walked by the loop and children by recursion, so only nesting uses stack. An
    // item at depth 2 gets four blanks.
    std::function<void(HTREEITEM, size_t)> walk = [&](HTREEITEM item, size_t depth) {
        for (; item; item = owner.GetNextTreeItem(id, item, TVGN_NEXT)) {
            lines.push_back(WString(2 * depth, u' ') + owner.GetTreeItemText(id, item));
            walk(owner.GetNextTreeItem(id, item, TVGN_CHILD), depth + 1);
        }
    };
    walk(owner.GetNextTreeItem(id, nullptr, TVGN_ROOT), 0);
    return lines;
}

ControlState* CDialogDriver::Usable(int id) {
    if (m_dialog.IsEnded())
        return nullptr;
    ControlState* c = Owner(id).MutableControl(id);
    return c && c->visible && c->enabled ? c : nullptr;
}

bool CDialogDriver::Click(int id) {
    ControlState* c = Usable(id);
    CDialog& owner = Owner(id);
    if (!c || !Clickable(c->kind))
        return false;
    owner.GotoDlgCtrl(id);
    // The new state is set before BN_CLICKED goes out, so a handler that reads the button sees the
    // result of the click. An indeterminate box becomes checked.
    if (c->kind == ControlKind::CheckBox) {
        owner.CheckDlgButton(id, c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (c->kind == ControlKind::RadioButton) {
        for (const int member : owner.RadioGroup(id))
            owner.CheckDlgButton(member, member == id ? BST_CHECKED : BST_UNCHECKED);
    }
    owner.UserCommand(id, BN_CLICKED);
    Pump();
    return true;
}

bool CDialogDriver::Type(int id, WStringView text) {
    ControlState* c = Usable(id);
    CDialog& owner = Owner(id);
    if (!c)
        return false;
    // CBS_DROPDOWNLIST (3) contains the CBS_DROPDOWN bit (2), so both bits are compared; testing
    // the one bit would let text be typed into a pure list.
    const bool editableCombo =
        c->kind == ControlKind::ComboBox && (c->style & CBS_DROPDOWNLIST) == CBS_DROPDOWN;
    if (c->kind != ControlKind::Edit && c->kind != ControlKind::IpAddress && !editableCombo)
        return false;
    if (c->kind == ControlKind::Edit && (c->style & ES_READONLY) != 0)
        return false;
    owner.GotoDlgCtrl(id);
    if (c->kind == ControlKind::IpAddress) {
        owner.SetDlgItemText(id, text);
        owner.UserNotify(id, IPN_FIELDCHANGED);
    } else {
        // A limit of 0 means no limit; with a limit of 3, "abcde" becomes "abc".
        const WStringView kept = c->limit != 0 ? text.substr(0, c->limit) : text;
        owner.SetDlgItemText(id, kept);
        owner.UserCommand(id, editableCombo ? CBN_EDITCHANGE : EN_CHANGE);
    }
    Pump();
    return true;
}

bool CDialogDriver::Select(int id, int index) {
    ControlState* c = Usable(id);
    CDialog& owner = Owner(id);
    if (!c || (c->kind != ControlKind::ListBox && c->kind != ControlKind::ComboBox) || index < 0 ||
        index >= static_cast<int>(c->items.size())) {
        return false;
    }
    owner.GotoDlgCtrl(id);
    owner.SetCurSel(id, index);
    owner.UserCommand(id, c->kind == ControlKind::ListBox ? LBN_SELCHANGE : CBN_SELCHANGE);
    Pump();
    return true;
}

// Only looks the text up; the index overload checks that the control is usable and sends the
// notification.
bool CDialogDriver::Select(int id, WStringView text) {
    const int index = Owner(id).FindStringExact(id, -1, text);
    return index != LB_ERR && Select(id, index);
}

bool CDialogDriver::SelectTreeItem(int id, const std::vector<WString>& path) {
    ControlState* c = Usable(id);
    CDialog& owner = Owner(id);
    if (!c || c->kind != ControlKind::TreeView || path.empty())
        return false;
    HTREEITEM item = owner.GetNextTreeItem(id, nullptr, TVGN_ROOT);
    // Each level takes the first sibling with the wanted text and never backtracks: if that item
    // lacks the next text below it, a later sibling of the same name is not tried.
    for (size_t level = 0; level < path.size(); ++level) {
        while (item && owner.GetTreeItemText(id, item) != path[level])
            item = owner.GetNextTreeItem(id, item, TVGN_NEXT);
        if (!item)
            return false;
        // The last level must not descend, or the matched item's child would be selected instead.
        if (level + 1 < path.size())
            item = owner.GetNextTreeItem(id, item, TVGN_CHILD);
    }
    owner.GotoDlgCtrl(id);
    owner.SelectTreeItem(id, item);
    Pump();
    return true;
}

// True means the command was sent, not that the dialog ended: its handler may keep it open.
bool CDialogDriver::Close() {
    if (m_dialog.IsEnded())
        return false;
    m_dialog.UserCommand(IDCANCEL, BN_CLICKED);
    Pump();
    return true;
}

bool CDialogDriver::SystemCommand(UINT id) {
    const auto& menu = m_dialog.SystemMenu();
    if (m_dialog.IsEnded() || id == 0 ||
        std::none_of(menu.begin(), menu.end(), [&](const auto& item) { return item.id == id; }))
        return false;
    m_dialog.UserSystemCommand(id);
    Pump();
    return true;
}

bool CDialogDriver::PressEnter() {
    if (m_dialog.IsEnded())
        return false;
    m_dialog.UserCommand(IDOK, BN_CLICKED);
    Pump();
    return true;
}

void CDialogDriver::Pump() {
    m_dialog.FireDueTimers();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The queue yields WM_QUIT only when no other message is left. The return below is
        // essential, as the quit posted again would be fetched straight away, without end.
        if (msg.message == WM_QUIT) {
            // A modal loop gives the quit request back to the thread's own loop and ends.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m_dialog.EndDialog(IDCANCEL);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The predicate is tested before the deadline, so even a limit of 0 gives one pump and one test.
bool CDialogDriver::WaitUntil(const std::function<bool()>& predicate,
                              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Pump();
        if (predicate())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Messages wake the wait at once; the predicate may depend on other threads, so it is
        // looked at again at least every 10 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        left = std::min<long long>(left, 10);
        const int timer = m_dialog.MillisecondsToNextTimer();
        if (timer >= 0)
            left = std::min<long long>(left, timer);
        // The cast above drops fractions, so 0.4 ms left becomes 0; the added millisecond keeps
        // the loop from spinning. With 25 ms left and a timer due in 3, the wait is 4 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left + 1), QS_ALLINPUT);
    }
}

// --- backend

void CScriptedDialogBackend::Expect(UINT dialogId, DialogScript script) {
    CLock lock(m_lock);
    // A multimap keeps one entry for each expected showing, even for the same id.
    m_scripts.emplace(dialogId, std::move(script));
}

void CScriptedDialogBackend::AnswerMessageBox(int answer) {
    CLock lock(m_lock);
    m_answers.push_back(answer);
}

std::vector<CScriptedDialogBackend::ShownDialog> CScriptedDialogBackend::Dialogs() const {
    CLock lock(m_lock);
    return m_dialogs;
}

std::vector<CScriptedDialogBackend::ShownMessageBox> CScriptedDialogBackend::MessageBoxes() const {
    CLock lock(m_lock);
    return m_messageBoxes;
}

size_t CScriptedDialogBackend::PendingScripts() const {
    CLock lock(m_lock);
    return m_scripts.size();
}

void CScriptedDialogBackend::RunModalLoop(CDialog& dialog) {
    ShownDialog shown;
    shown.id = dialog.Template().id;
    shown.caption = dialog.GetWindowText();
    for (const int id : dialog.ControlIds()) {
        if (id != IDC_STATIC)
            shown.textsAtStart[id] = dialog.GetDlgItemText(id);
    }
    DialogScript script;
    {
        // The script is moved out so the lock can go before it runs: it may take long, and may
        // open another dialog that enters this method again.
        CLock lock(m_lock);
        const auto it = m_scripts.find(shown.id);
        if (it != m_scripts.end()) {
            script = std::move(it->second);
            m_scripts.erase(it);
        }
    }
    shown.scripted = static_cast<bool>(script);
    CDialogDriver driver(dialog);
    // Messages left by initialisation are handled first. They may already end the dialog, hence
    // the check before the script.
    driver.Pump();
    if (script && !dialog.IsEnded())
        script(driver);
    if (!dialog.IsEnded())
        driver.Close();
    // A dialog that refused its close box is still open here and is recorded as IDCANCEL.
    shown.result = dialog.IsEnded() ? dialog.Result() : IDCANCEL;
    CLock lock(m_lock);
    // Added only at the end, so a dialog opened by the script is recorded before the one that
    // opened it.
    m_dialogs.push_back(std::move(shown));
}

int CScriptedDialogBackend::MessageBox(HWND owner, WStringView text, LPCWSTR caption, UINT type) {
    ShownMessageBox shown;
    if (const CDialog* dialog = CDialog::FromHandle(owner))
        shown.ownerDialogId = dialog->Template().id;
    shown.text.assign(text);
    shown.caption = caption ? WString(caption) : WString(u"Error");
    shown.type = type;
    CLock lock(m_lock);
    // A queued answer goes to whichever box comes next and is not checked against the buttons in
    // type.
    if (m_answers.empty()) {
        shown.answer = DefaultAnswer(type);
    } else {
        shown.answer = m_answers.front();
        m_answers.pop_front();
    }
    m_messageBoxes.push_back(shown);
    return shown.answer;
}
