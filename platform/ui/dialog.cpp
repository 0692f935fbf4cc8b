/*
 * Runs a dialog's logic on ControlState records built from its template, while a backend shows
 * them and feeds in what the user does. Start builds the records and the window, OnInitDialog
 * loads the fields, the backend's loop calls UserCommand and UserNotify, and EndDialog marks the
 * end; Finish then destroys the window. Accessors look a control up by id, and those that alter
 * what is shown call Changed so the backend can redraw. Lookups succeed only between Start and
 * Finish, so results wanted later must be copied to members before that.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/ui/backend.h"
#include "platform/ui/ddx.h"
#include "platform/ui/number_text.h"

namespace {

constexpr const char16_t* kDialogClass = u"#32770";

// The outcome is kept for the life of the process: a failed registration is not tried again, and
// every later Start fails with it. A class that already exists under this name counts as
// registered.
bool RegisterDialogClass(WNDPROC procedure) {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = kDialogClass;
        registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return registered;
}

bool IsButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

bool IsDropDownList(const ControlState& c) {
    // CBS_DROPDOWNLIST (3) shares its bits with CBS_SIMPLE (1) and CBS_DROPDOWN (2), so all of
    // them must match. Testing for any common bit would take an editable combo box for a drop-down
    // list.
    return c.kind == ControlKind::ComboBox && (c.style & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST;
}

}  // namespace

CDialog::CDialog(const DialogTemplate& dialogTemplate) : m_template(dialogTemplate) {}

CDialog::~CDialog() = default;

CDialog* CDialog::FromHandle(HWND hwnd) {
    // Precondition: hwnd is null or a window made by Start, which stores the CDialog pointer
    // there. The user data of some other window would be cast just the same.
    return hwnd ? reinterpret_cast<CDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

LRESULT CDialog::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dialog = FromHandle(hwnd);
    // During CreateWindowExW the user data is not set yet, and Finish clears it before
    // DestroyWindow, so creation and destruction messages take the default path and never reach
    // the object half built or half torn down.
    if (!dialog || !dialog->m_running)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return dialog->OnMessage(message, wParam, lParam);
}

// Prepares a fresh run: control records, caption, timers, focus and result start over from the
// template, so an object can be run again after Finish. A dialog that is already running is
// refused, which makes a nested DoModal on it return -1 and leaves its live state alone.
bool CDialog::Start(IDialogBackend* backend) {
    if (m_running || !RegisterDialogClass(&CDialog::WindowProc))
        return false;
    m_controls.clear();
    m_order.clear();
    for (const DialogControl& item : m_template.controls) {
        ControlState state;
        state.id = item.id;
        state.kind = item.kind;
        state.style = item.style;
        state.text = item.text;
        state.visible = (item.style & WS_VISIBLE) != 0;
        state.enabled = (item.style & WS_DISABLED) == 0;
        // Labels share IDC_STATIC and are never addressed; keep the first so the id list
        // stays a list of distinct controls.
        if (m_controls.emplace(item.id, std::move(state)).second)
            m_order.push_back(item.id);
    }
    m_hWnd = CreateWindowExW(0, kDialogClass, m_template.caption.c_str(), m_template.style, 0, 0,
                             m_template.cx, m_template.cy, nullptr, nullptr, nullptr, nullptr);
    if (!m_hWnd)
        return false;
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_caption = m_template.caption;
    m_timers.clear();
    // Must be set before OnInitDialog, because UpdateData and the control lookups refuse to work
    // on a dialog that is not running.
    m_running = true;
    m_ended = false;
    m_result = 0;
    m_focus = 0;
    m_backend = backend;
    return true;
}

// OnDestroy goes first, while the window, controls, timers and parent can still be used. The
// records stay in m_controls afterwards, but the lookups hide them once m_running is false.
// m_result is left alone because DoModal returns it after this call.
void CDialog::Finish() {
    OnDestroy();
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_backend = nullptr;
    m_parent = nullptr;
    m_timers.clear();
    m_running = false;
}

INT_PTR CDialog::DoModal() {
    IDialogBackend* backend = GetDialogBackend();
    if (!backend)
        backend = GetDisplayDialogBackend();
    // Nobody can look at it: the dialog cannot be created, as on a desktop that has none.
    if (!backend || !Start(backend))
        return -1;
    // The return value is ignored. The handler may call EndDialog, and then the loop is skipped
    // and DoModal returns that result without the dialog having been shown.
    OnInitDialog();
    if (!m_ended) {
        m_backend->RunModalLoop(*this);
        // A backend that leaves its loop early counts as a cancel; otherwise the caller would get
        // the 0 that Start put into m_result.
        if (!m_ended)
            EndDialog(IDCANCEL);
    }
    Finish();
    return m_result;
}

BOOL CDialog::Create(CDialog* parent) {
    // The child takes the backend its parent runs on, not the installed one, so both stay on the
    // same backend even if SetDialogBackend was called in between.
    if (!parent || !parent->m_running || !Start(parent->m_backend))
        return FALSE;
    // Set after Start has succeeded and before OnInitDialog, so the handler can already reach the
    // parent.
    m_parent = parent;
    OnInitDialog();
    return TRUE;
}

void CDialog::DestroyDialog() {
    // Only Create sets m_parent, so this does nothing for a dialog inside DoModal, whose window
    // must survive until the loop has returned and DoModal calls Finish itself. A second call also
    // does nothing, since Finish clears both fields.
    if (m_running && m_parent)
        Finish();
}

void CDialog::SetWindowText(WStringView caption) {
    // Start puts the template's caption back, so a caption set before the run is lost;
    // OnInitDialog is the earliest place where it lasts.
    m_caption.assign(caption);
    if (m_backend)
        m_backend->DialogChanged(*this);
}

HICON CDialog::SetIcon(HICON icon, int which) {
    // Anything other than ICON_BIG selects the small icon's slot. The displaced icon is handed
    // back to the caller and is not destroyed here.
    HICON& slot = m_icons[which == ICON_BIG ? 1 : 0];
    const HICON previous = slot;
    slot = icon;
    if (m_backend)
        m_backend->DialogChanged(*this);
    return previous;
}

HICON CDialog::GetIcon(int which) const {
    return m_icons[which == ICON_BIG ? 1 : 0];
}

// --- timers and the system menu

UINT_PTR CDialog::SetTimer(UINT_PTR id, UINT elapse) {
    // 0 reports failure, which is why it cannot serve as a timer id.
    if (!m_running || id == 0)
        return 0;
    // Setting an id again replaces its timer and restarts the period from now, so each id occurs
    // at most once in m_timers.
    KillTimer(id);
    // A period of 0 is raised to 1 ms, so that rearming a timer moves its due time forward.
    const std::chrono::milliseconds period(std::max<UINT>(elapse, 1));
    m_timers.push_back({id, period, std::chrono::steady_clock::now() + period});
    if (m_backend)
        m_backend->DialogChanged(*this);
    return id;
}

BOOL CDialog::KillTimer(UINT_PTR id) {
    const auto it =
        std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; });
    if (it == m_timers.end())
        return FALSE;
    m_timers.erase(it);
    return TRUE;
}

// Works in two passes: due timers are collected and rearmed first, then fired by id. OnTimer may
// change m_timers, which would invalidate the iterators of a single loop. A 100 ms timer found 350
// ms late fires once and is next due 100 ms from now.
void CDialog::FireDueTimers() {
    if (!m_running)
        return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<UINT_PTR> due;
    for (Timer& timer : m_timers) {
        if (timer.due <= now) {
            due.push_back(timer.id);
            // Like WM_TIMER, a late timer fires once, not once per missed period.
            timer.due = now + timer.elapse;
        }
    }
    // A handler may set or kill timers; each is looked up again before it fires.
    for (const UINT_PTR id : due) {
        // m_running is tested again for each id because the handler before it may have destroyed
        // the dialog.
        if (m_running && std::any_of(m_timers.begin(), m_timers.end(),
                                     [&](const Timer& t) { return t.id == id; }))
            OnMessage(WM_TIMER, id, 0);
    }
    if (CDialog* child = ActiveChild())
        child->FireDueTimers();
}

// Gives the shortest wait over this dialog and its active child, 0 for a timer that is already
// due, and -1 when neither has one. A caller must therefore treat -1 as "no timeout" and not as
// the smallest wait.
int CDialog::MillisecondsToNextTimer() const {
    int next = -1;
    if (m_running) {
        const auto now = std::chrono::steady_clock::now();
        for (const Timer& timer : m_timers) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count();
            // The clamp keeps the value within an int; the upper bound of 1073741824 ms is about
            // 12 days.
            const int ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
            next = next < 0 ? ms : std::min(next, ms);
        }
    }
    if (const CDialog* child = ActiveChild()) {
        const int inChild = child->MillisecondsToNextTimer();
        if (inChild >= 0)
            next = next < 0 ? inChild : std::min(next, inChild);
    }
    return next;
}

BOOL CDialog::AppendSystemMenuItem(UINT id, WStringView text) {
    // Id 0 is accepted only with an empty text, so an entry that shows a text also has an id by
    // which OnSysCommand can tell it apart.
    if (id == 0 && !text.empty())
        return FALSE;
    m_systemMenu.push_back({id, WString(text)});
    if (m_backend)
        m_backend->DialogChanged(*this);
    return TRUE;
}

void CDialog::UserSystemCommand(UINT id) {
    // Calls the handler directly and does not post to the window, so OnSysCommand has run by the
    // time this returns.
    if (m_running && !m_ended)
        OnMessage(WM_SYSCOMMAND, id, 0);
}

// Only marks the end: the window and controls stay until Finish, so a handler can still read them
// after this call. The first result stands, and a later EndDialog(IDCANCEL) does not overwrite an
// IDOK. On a dialog made by Create this stops user input, while DestroyDialog is what removes the
// window.
void CDialog::EndDialog(INT_PTR result) {
    if (!m_running || m_ended)
        return;
    m_result = result;
    m_ended = true;
    if (m_backend)
        m_backend->DialogEnded(*this);
}

BOOL CDialog::OnInitDialog() {
    // Loads the members into the controls. An override that fills lists must do so before calling
    // this, or an index or text exchanged by DDX_CBIndex or DDX_CBString finds no item to select.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    // When a field is refused the dialog simply stays open; the exchange has already shown the
    // prompt and set the focus.
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(int id, int code) {
    // Other codes, such as an edit's change notification, fall through as not handled (FALSE) even
    // when they come from IDOK or IDCANCEL.
    if (code != BN_CLICKED)
        return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnNotify(int, int) {
    return FALSE;
}

LRESULT CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_COMMAND:
            // The low word is the control id and the high word the code. The SHORT cast keeps the
            // code's sign, so 0xFFFF arrives as -1. A wParam of 1 is id IDOK with code BN_CLICKED
            // (0) and ends in OnOK.
            return OnCommand(static_cast<int>(wParam & 0xFFFF),
                             static_cast<int>(static_cast<SHORT>((wParam >> 16) & 0xFFFF)));
        case WM_CLOSE:
            // Closing the window takes the same path as the Cancel button, so an override of
            // OnCancel sees both.
            OnCancel();
            return 0;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<UINT>(wParam));
            return 0;
        default:
            return 0;
    }
}

void CDialog::UserCommand(int id, int code) {
    // Input that arrives after EndDialog is dropped, so a second click on OK cannot run the
    // exchange again on a dialog that is about to close.
    if (m_running && !m_ended)
        OnCommand(id, code);
}

void CDialog::UserNotify(int id, int code) {
    // The tree functions below also report selection changes through here, so OnNotify can be
    // entered from the dialog's own calls and not just from the backend.
    if (m_running && !m_ended)
        OnNotify(id, code);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    // FALSE here means that nothing was exchanged. It looks the same to the caller as a refused
    // field, but no prompt is shown.
    if (!m_running)
        return FALSE;
    // Each call gets its own exchange object, so a failure does not carry over into the next
    // attempt.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

int CDialog::MessageBox(WStringView text, LPCWSTR caption, UINT type) {
    // A view need not end in a null character, which MessageBoxW requires, hence the copy. The box
    // goes through the process's current backend, which can differ from m_backend if it was
    // replaced during the run.
    const WString owned(text);
    return MessageBoxW(m_hWnd, owned.c_str(), caption, type);
}

// --- lookup and notification

const ControlState* CDialog::FindControl(int id) const {
    // After Finish the records of the last run still exist but must not be reached, so every
    // accessor built on this fails on a dialog that is not running.
    if (!m_running || id == IDC_STATIC)
        return nullptr;
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

// Reports nothing to the backend by itself; the setters below follow up with Changed when the
// display is affected.
ControlState* CDialog::MutableControl(int id) {
    return const_cast<ControlState*>(std::as_const(*this).FindControl(id));
}

// A control of another kind is treated like a missing one, so a tree call on a list box fails and
// does not touch fields that mean nothing there.
const ControlState* CDialog::Find(int id, ControlKind kind) const {
    const ControlState* c = FindControl(id);
    return c && c->kind == kind ? c : nullptr;
}

ControlState* CDialog::Find(int id, ControlKind kind) {
    ControlState* c = MutableControl(id);
    return c && c->kind == kind ? c : nullptr;
}

const ControlState* CDialog::FindList(int id) const {
    const ControlState* c = FindControl(id);
    return c && (c->kind == ControlKind::ListBox || c->kind == ControlKind::ComboBox) ? c : nullptr;
}

ControlState* CDialog::FindList(int id) {
    return const_cast<ControlState*>(std::as_const(*this).FindList(id));
}

void CDialog::Changed(int id) {
    // Finish clears m_backend, so there is nobody to tell outside a run.
    if (m_backend)
        m_backend->ControlChanged(*this, id);
}

// --- texts

BOOL CDialog::SetDlgItemText(int id, WStringView text) {
    ControlState* c = MutableControl(id);
    if (!c)
        return FALSE;
    if (c->kind == ControlKind::IpAddress) {
        c->address = {-1, -1, -1, -1};
        size_t field = 0;
        WString part;
        // Runs one step past the end so that the last part is stored without a closing dot.
        // "10..300" gives 10, blank, 255, blank. Whatever follows a fourth dot is ignored, and an
        // empty text blanks all four fields.
        for (size_t i = 0; i <= text.size() && field < 4; ++i) {
            if (i == text.size() || text[i] == u'.') {
                LeadingNumber value;
                // A part that is empty, negative or not a number leaves its field at -1; larger
                // numbers are cut to 255, so a field holds -1 or 0 to 255.
                if (ReadLeadingNumber(part, &value) && !value.negative)
                    c->address[field] = static_cast<int>(std::min<ULONGLONG>(value.magnitude, 255));
                part.clear();
                ++field;
            } else {
                part += text[i];
            }
        }
    } else if (IsDropDownList(*c)) {
        // A drop-down list shows only its items; the text selects the item that starts with it.
        return FALSE;
    } else {
        c->text.assign(text);
    }
    Changed(id);
    return TRUE;
}

WString CDialog::GetDlgItemText(int id) const {
    const ControlState* c = FindControl(id);
    if (!c)
        return {};
    if (c->kind == ControlKind::IpAddress)
        return c->AddressText();
    // The text comes from the selected item and not from c->text, so it follows SetCurSel and is
    // empty without a selection.
    if (IsDropDownList(*c))
        return c->curSel >= 0 ? c->items[static_cast<size_t>(c->curSel)].text : WString();
    return c->text;
}

BOOL CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    // The same bits can print two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    const std::string text =
        isSigned ? std::to_string(static_cast<LONG>(value)) : std::to_string(value);
    return SetDlgItemText(id, Utf8ToWide(text));
}

// Stricter than DDX_Text, which cuts or wraps: here "3000000000" read as signed and "-5" read as
// unsigned both fail. Failure returns 0, which is also a valid value, so a caller that must tell
// them apart has to pass translated.
UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    LeadingNumber number;
    bool ok = FindControl(id) && ReadLeadingNumber(GetDlgItemText(id), &number);
    UINT value = 0;
    if (ok && isSigned) {
        // The negative side reaches one further: 2147483648 is accepted only with a minus sign.
        const ULONGLONG limit = number.negative ? ULONGLONG{1} << 31 : (ULONGLONG{1} << 31) - 1;
        ok = number.magnitude <= limit;
        // "-5" becomes 0 - 5 in 64 bits, and the low 32 bits, 0xFFFFFFFB, are what a caller
        // converts back to int -5.
        value = static_cast<UINT>(number.negative ? 0 - number.magnitude : number.magnitude);
    } else if (ok) {
        ok = !number.negative && number.magnitude <= 0xFFFFFFFFu;
        value = static_cast<UINT>(number.magnitude);
    }
    if (translated)
        *translated = ok ? TRUE : FALSE;
    return ok ? value : 0;
}

BOOL CDialog::LimitText(int id, UINT limit) {
    ControlState* c = MutableControl(id);
    if (!c || (c->kind != ControlKind::Edit && c->kind != ControlKind::ComboBox))
        return FALSE;
    // Only stored for the backend to apply to typing. Text already present is not shortened, and
    // SetDlgItemText does not check the limit.
    c->limit = limit;
    Changed(id);
    return TRUE;
}

// --- enable, show, focus

BOOL CDialog::EnableDlgItem(int id, BOOL enable) {
    ControlState* c = MutableControl(id);
    if (!c)
        return FALSE;
    c->enabled = enable != 0;
    Changed(id);
    return TRUE;
}

BOOL CDialog::IsDlgItemEnabled(int id) const {
    const ControlState* c = FindControl(id);
    return c && c->enabled;
}

BOOL CDialog::ShowDlgItem(int id, int cmdShow) {
    ControlState* c = MutableControl(id);
    if (!c)
        return FALSE;
    // Every command other than SW_HIDE makes the control visible; there is no minimized or
    // maximized state for a control.
    c->visible = cmdShow != SW_HIDE;
    Changed(id);
    return TRUE;
}

BOOL CDialog::IsDlgItemVisible(int id) const {
    const ControlState* c = FindControl(id);
    return c && c->visible;
}

BOOL CDialog::GotoDlgCtrl(int id) {
    // Existence is the only condition; a hidden or disabled control is accepted too.
    if (!FindControl(id))
        return FALSE;
    m_focus = id;
    return TRUE;
}

// --- buttons

BOOL CDialog::CheckDlgButton(int id, UINT check) {
    ControlState* c = MutableControl(id);
    if (!c || !IsButton(c->kind))
        return FALSE;
    // Touches this one control only. Clearing the other buttons of a radio group is left to
    // CheckRadioButton or to a loop such as the one in DDX_Radio.
    c->check = check;
    Changed(id);
    return TRUE;
}

UINT CDialog::IsDlgButtonChecked(int id) const {
    const ControlState* c = FindControl(id);
    return c && IsButton(c->kind) ? c->check : BST_UNCHECKED;
}

// Works on a range of ids and pays no heed to WS_GROUP. An unknown check id changes nothing, while
// one that exists outside first to last clears every radio button in the range.
BOOL CDialog::CheckRadioButton(int first, int last, int check) {
    if (!FindControl(check))
        return FALSE;
    for (const int id : m_order) {
        if (id < first || id > last)
            continue;
        // Start adds an id to m_order only together with its record, so at() finds every one of
        // them.
        ControlState& c = m_controls.at(id);
        if (c.kind != ControlKind::RadioButton)
            continue;
        const UINT value = id == check ? BST_CHECKED : BST_UNCHECKED;
        // Only buttons that really change are reported, which spares the backend needless redraws.
        if (c.check != value) {
            c.check = value;
            Changed(id);
        }
    }
    return TRUE;
}

// Returns the first checked button in template order, or 0 if none is checked.
int CDialog::GetCheckedRadioButton(int first, int last) const {
    for (const int id : m_order) {
        const ControlState& c = m_controls.at(id);
        if (id >= first && id <= last && c.kind == ControlKind::RadioButton &&
            c.check == BST_CHECKED) {
            return id;
        }
    }
    return 0;
}

// Collects buttons until the group holding id is complete. For R1 (WS_GROUP), R2, R3 (WS_GROUP),
// R4 and id R2, the list is R1, R2 when R3 opens a new group and ends the loop. For id R4 the list
// is emptied at R3 and ends as R3, R4.
std::vector<int> CDialog::RadioGroup(int id) const {
    // Template order: a group starts at a control with WS_GROUP (or the first control).
    std::vector<int> group;
    bool found = false;
    for (const DialogControl& item : m_template.controls) {
        // A control of any kind can open a group, so a push button with WS_GROUP also ends the
        // radio group before it.
        if ((item.style & WS_GROUP) != 0) {
            if (found)
                break;
            group.clear();
        }
        if (item.kind == ControlKind::RadioButton)
            group.push_back(item.id);
        if (item.id == id && item.kind == ControlKind::RadioButton)
            found = true;
    }
    return found ? group : std::vector<int>{};
}

// --- list and combo boxes

int CDialog::AddString(int id, WStringView text) {
    ControlState* c = FindList(id);
    if (!c)
        return LB_ERR;
    // Sorting happens only here: with "Ant" and "Cat" in a sorted list, "bear" goes to position 1.
    // InsertString puts a text where it is told, so mixing the two calls can leave a sorted list
    // out of order.
    const int position =
        c->IsSortedList() ? c->SortedPosition(text) : static_cast<int>(c->items.size());
    return InsertString(id, position, text);
}

int CDialog::InsertString(int id, int index, WStringView text) {
    ControlState* c = FindList(id);
    // An index equal to the item count is allowed and appends, as -1 does.
    if (!c || index < -1 || index > static_cast<int>(c->items.size()))
        return LB_ERR;
    if (index == -1)
        index = static_cast<int>(c->items.size());
    c->items.insert(c->items.begin() + index, ListItem{WString(text), 0});
    // Keeps the same item selected: with item 2 selected, an insertion at 1 moves the selection to
    // 3. Without a selection, -1 is below every index and stays.
    if (c->curSel >= index)
        ++c->curSel;
    Changed(id);
    return index;
}

int CDialog::DeleteString(int id, int index) {
    ControlState* c = FindList(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return LB_ERR;
    c->items.erase(c->items.begin() + index);
    // Deleting the selected item leaves none selected, while deleting an earlier one moves the
    // index down with its item, so selection 3 becomes 2 after item 1 goes.
    if (c->curSel == index)
        c->curSel = LB_ERR;
    else if (c->curSel > index)
        --c->curSel;
    Changed(id);
    // Returns how many items remain, so 0 is success on a list that is now empty and only LB_ERR
    // is failure.
    return static_cast<int>(c->items.size());
}

BOOL CDialog::ResetContent(int id) {
    ControlState* c = FindList(id);
    if (!c)
        return FALSE;
    c->items.clear();
    c->curSel = LB_ERR;
    Changed(id);
    return TRUE;
}

int CDialog::GetCount(int id) const {
    const ControlState* c = FindList(id);
    return c ? static_cast<int>(c->items.size()) : LB_ERR;
}

int CDialog::GetCurSel(int id) const {
    const ControlState* c = FindList(id);
    return c ? c->curSel : LB_ERR;
}

// Changes the selection without calling OnCommand, so code that needs its selection handler to run
// must call it itself. Passing -1 clears the selection and returns -1, which equals LB_ERR, so
// that result alone does not prove a failure.
int CDialog::SetCurSel(int id, int index) {
    ControlState* c = FindList(id);
    if (!c)
        return LB_ERR;
    if (index < -1 || index >= static_cast<int>(c->items.size())) {
        c->curSel = LB_ERR;
        Changed(id);
        return LB_ERR;
    }
    c->curSel = index;
    // An editable combo box shows the selected item in its edit field.
    if (c->kind == ControlKind::ComboBox && !IsDropDownList(*c))
        c->text = index >= 0 ? c->items[static_cast<size_t>(index)].text : WString();
    Changed(id);
    return index;
}

WString CDialog::GetItemText(int id, int index) const {
    const ControlState* c = FindList(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return {};
    return c->items[static_cast<size_t>(index)].text;
}

// Searches in a circle and tests startAfter itself last: with 4 items and startAfter 2 the order
// is 3, 0, 1, 2. A negative or too large startAfter begins at item 0.
int CDialog::FindItem(int id, int startAfter,
                      const std::function<bool(const WString&)>& matches) const {
    const ControlState* c = FindList(id);
    if (!c || c->items.empty())
        return LB_ERR;
    const int count = static_cast<int>(c->items.size());
    const int start = startAfter < 0 || startAfter >= count ? 0 : startAfter + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (start + n) % count;
        if (matches(c->items[static_cast<size_t>(i)].text))
            return i;
    }
    return LB_ERR;
}

int CDialog::FindStringExact(int id, int startAfter, WStringView text) const {
    return FindItem(id, startAfter,
                    [&](const WString& item) { return CompareNoCase(item, text) == 0; });
}

int CDialog::FindString(int id, int startAfter, WStringView prefix) const {
    return FindItem(id, startAfter, [&](const WString& item) {
        // The length test comes first because substr would shorten the request, and an item "CO"
        // cannot match the prefix "COM". An empty prefix matches the first item tried.
        return item.size() >= prefix.size() &&
               CompareNoCase(WStringView(item).substr(0, prefix.size()), prefix) == 0;
    });
}

int CDialog::SelectString(int id, int startAfter, WStringView prefix) {
    const int found = FindString(id, startAfter, prefix);
    // If nothing matches, the present selection is left alone, unlike SetCurSel with a bad index.
    return found == LB_ERR ? LB_ERR : SetCurSel(id, found);
}

int CDialog::SetItemData(int id, int index, DWORD_PTR data) {
    ControlState* c = FindList(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return LB_ERR;
    // The value belongs to the dialog's logic and is not shown, so the backend is not told. It
    // moves with its item when others are inserted or deleted.
    c->items[static_cast<size_t>(index)].data = data;
    return 0;
}

DWORD_PTR CDialog::GetItemData(int id, int index) const {
    const ControlState* c = FindList(id);
    // An item whose data has all bits set looks the same as this failure value.
    if (!c || index < 0 || index >= static_cast<int>(c->items.size()))
        return static_cast<DWORD_PTR>(LB_ERR);
    return c->items[static_cast<size_t>(index)].data;
}

// --- tree views

HTREEITEM CDialog::InsertTreeItem(int id, WStringView text, HTREEITEM parent, HTREEITEM after,
                                  LPARAM data) {
    ControlState* c = Find(id, ControlKind::TreeView);
    if (!c)
        return nullptr;
    // Top-level items are stored with a null parent, so the TVI_ROOT constant is turned into null
    // before any lookup.
    if (parent == TVI_ROOT)
        parent = nullptr;
    // Parent and neighbour are both checked before anything is stored, so a refused insertion
    // leaves the tree as it was.
    if (parent && !c->tree.count(parent))
        return nullptr;
    std::vector<HTREEITEM>& siblings = parent ? c->tree[parent].children : c->roots;
    auto position = siblings.end();
    if (after == TVI_FIRST) {
        position = siblings.begin();
    } else if (after == TVI_SORT) {
        // Goes before the first sibling with a greater text, which gives a sorted level only if
        // the siblings are already in order. Equal texts stay in order of insertion.
        position = std::find_if(siblings.begin(), siblings.end(), [&](HTREEITEM sibling) {
            return CompareNoCase(c->tree[sibling].text, text) > 0;
        });
    } else if (after != TVI_LAST && after) {
        // The neighbour must be under the same parent; a handle from another branch is refused.
        const auto found = std::find(siblings.begin(), siblings.end(), after);
        if (found == siblings.end())
            return nullptr;
        position = found + 1;
    }
    // Handles count up from 1 and are not reused during a run, so null is never an item and the
    // handle of a deleted item cannot come to mean a new one. They start at 1 again after the next
    // Start.
    const HTREEITEM item = reinterpret_cast<HTREEITEM>(c->nextTreeHandle++);
    siblings.insert(position, item);
    c->tree[item] = TreeItem{WString(text), data, parent, {}, false};
    Changed(id);
    return item;
}

void CDialog::RemoveTreeItem(ControlState& tree, HTREEITEM item) {
    const auto it = tree.tree.find(item);
    if (it == tree.tree.end())
        return;
    // Copied because each recursive call erases its child from this very vector.
    const std::vector<HTREEITEM> children = it->second.children;
    for (HTREEITEM child : children)
        RemoveTreeItem(tree, child);
    // The item must leave its parent's list as well as the map, since GetNextTreeItem expects
    // every listed handle to have an entry.
    std::vector<HTREEITEM>& siblings =
        it->second.parent ? tree.tree[it->second.parent].children : tree.roots;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    tree.tree.erase(item);
}

BOOL CDialog::DeleteTreeItem(int id, HTREEITEM item) {
    ControlState* c = Find(id, ControlKind::TreeView);
    if (!c)
        return FALSE;
    HTREEITEM selected = c->selected;
    // Null and TVI_ROOT both mean the whole tree, so a null handle from a failed lookup empties
    // the control.
    if (!item || item == TVI_ROOT) {
        c->tree.clear();
        c->roots.clear();
    } else {
        if (!c->tree.count(item))
            return FALSE;
        RemoveTreeItem(*c, item);
    }
    // A handle to a deleted item must not remain; this also covers a descendant removed along with
    // its parent.
    if (c->dropHighlighted && !c->tree.count(c->dropHighlighted))
        c->dropHighlighted = nullptr;
    Changed(id);
    if (selected && !c->tree.count(selected)) {
        c->selected = nullptr;
        // No neighbour is selected in its place, so the handler finds an empty selection. It is
        // called last because it may itself change the tree.
        UserNotify(id, TVN_SELCHANGEDW);
    }
    return TRUE;
}

WString CDialog::GetTreeItemText(int id, HTREEITEM item) const {
    const ControlState* c = Find(id, ControlKind::TreeView);
    if (!c)
        return {};
    const auto it = c->tree.find(item);
    return it == c->tree.end() ? WString() : it->second.text;
}

BOOL CDialog::SetTreeItemText(int id, HTREEITEM item, WStringView text) {
    ControlState* c = Find(id, ControlKind::TreeView);
    // The item is checked first because operator[] on the map would otherwise create an entry that
    // no parent lists.
    if (!c || !c->tree.count(item))
        return FALSE;
    c->tree[item].text.assign(text);
    Changed(id);
    return TRUE;
}

LPARAM CDialog::GetTreeItemData(int id, HTREEITEM item) const {
    const ControlState* c = Find(id, ControlKind::TreeView);
    if (!c)
        return 0;
    const auto it = c->tree.find(item);
    return it == c->tree.end() ? 0 : it->second.data;
}

BOOL CDialog::SetTreeItemData(int id, HTREEITEM item, LPARAM data) {
    ControlState* c = Find(id, ControlKind::TreeView);
    if (!c || !c->tree.count(item))
        return FALSE;
    c->tree[item].data = data;
    return TRUE;
}

HTREEITEM CDialog::GetNextTreeItem(int id, HTREEITEM item, UINT relation) const {
    const ControlState* c = Find(id, ControlKind::TreeView);
    if (!c)
        return nullptr;
    // The first three relations belong to the whole control and ignore item; the others need an
    // existing one.
    if (relation == TVGN_ROOT)
        return c->roots.empty() ? nullptr : c->roots.front();
    if (relation == TVGN_CARET)
        return c->selected;
    if (relation == TVGN_DROPHILITE)
        return c->dropHighlighted;
    const auto it = c->tree.find(item);
    if (it == c->tree.end())
        return nullptr;
    const TreeItem& node = it->second;
    if (relation == TVGN_PARENT)
        return node.parent;
    if (relation == TVGN_CHILD)
        return node.children.empty() ? nullptr : node.children.front();
    const std::vector<HTREEITEM>& siblings =
        node.parent ? c->tree.at(node.parent).children : c->roots;
    // Insertion and removal keep the sibling lists and the map in step, so the item is always
    // found in its own level's list.
    const auto self = std::find(siblings.begin(), siblings.end(), item);
    if (relation == TVGN_NEXT)
        return self + 1 < siblings.end() ? *(self + 1) : nullptr;
    if (relation == TVGN_PREVIOUS)
        return self != siblings.begin() ? *(self - 1) : nullptr;
    return nullptr;
}

BOOL CDialog::SelectTreeItem(int id, HTREEITEM item) {
    ControlState* c = Find(id, ControlKind::TreeView);
    if (!c || (item && !c->tree.count(item)))
        return FALSE;
    // Selecting the same item again succeeds without a notification, which also stops a handler
    // that reselects the current item from calling itself without end.
    if (c->selected == item)
        return TRUE;
    c->selected = item;
    Changed(id);
    // The new selection is stored before OnNotify runs, so the handler reads the new item. This
    // happens during OnInitDialog too, so members the handler uses must be ready before the first
    // selection.
    UserNotify(id, TVN_SELCHANGEDW);
    return TRUE;
}

BOOL CDialog::SelectDropTarget(int id, HTREEITEM item) {
    ControlState* c = Find(id, ControlKind::TreeView);
    if (!c || (item && !c->tree.count(item)))
        return FALSE;
    // Separate from the selection and without a notification; null removes the highlight.
    c->dropHighlighted = item;
    Changed(id);
    return TRUE;
}

BOOL CDialog::ExpandTreeItem(int id, HTREEITEM item, UINT code) {
    ControlState* c = Find(id, ControlKind::TreeView);
    if (!c || !c->tree.count(item))
        return FALSE;
    // Only the flag of this item changes. Its descendants keep their own, so they reappear as they
    // were when it is expanded again.
    TreeItem& node = c->tree[item];
    if (code == TVE_EXPAND)
        node.expanded = true;
    else if (code == TVE_COLLAPSE)
        node.expanded = false;
    else if (code == TVE_TOGGLE)
        node.expanded = !node.expanded;
    else
        return FALSE;
    Changed(id);
    return TRUE;
}

bool CDialog::IsTreeItemExpanded(int id, HTREEITEM item) const {
    const ControlState* c = Find(id, ControlKind::TreeView);
    if (!c)
        return false;
    const auto it = c->tree.find(item);
    return it != c->tree.end() && it->second.expanded;
}

int CDialog::GetTreeCount(int id) const {
    const ControlState* c = Find(id, ControlKind::TreeView);
    // Counts items on all levels, including those under collapsed parents.
    return c ? static_cast<int>(c->tree.size()) : 0;
}

// --- IP address controls

BOOL CDialog::SetAddress(int id, DWORD address) {
    ControlState* c = Find(id, ControlKind::IpAddress);
    if (!c)
        return FALSE;
    // The first field is the highest byte: 0xC0A80001 becomes 192, 168, 0, 1.
    for (size_t i = 0; i < 4; ++i)
        c->address[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFF);
    Changed(id);
    return TRUE;
}

int CDialog::GetAddress(int id, DWORD* address) const {
    const ControlState* c = Find(id, ControlKind::IpAddress);
    if (!c)
        return 0;
    DWORD value = 0;
    int filled = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (c->address[i] >= 0) {
            // Blank fields add nothing: 10, blank, 0, 1 gives 0x0A000001 with 3 fields filled. The
            // cast comes before the shift because 255 << 24 would overflow an int.
            value |= static_cast<DWORD>(c->address[i]) << (24 - 8 * i);
            ++filled;
        }
    }
    if (address)
        *address = value;
    return filled;
}

BOOL CDialog::ClearAddress(int id) {
    ControlState* c = Find(id, ControlKind::IpAddress);
    if (!c)
        return FALSE;
    c->address = {-1, -1, -1, -1};
    Changed(id);
    return TRUE;
}

BOOL CDialog::IsAddressBlank(int id) const {
    const ControlState* c = Find(id, ControlKind::IpAddress);
    return c && std::all_of(c->address.begin(), c->address.end(), [](int f) { return f < 0; });
}
