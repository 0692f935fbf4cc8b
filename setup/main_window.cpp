#include "setup/main_window.h"

#include "platform/opos/opos.h"
#include "platform/ui/backend.h"
#include "platform/ui/icons.h"
#include "setup/check_health.h"
#include "setup/dialogs.h"
#include "setup/resource.h"

namespace setup {

BOOL CQuorelPOSSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AppendSystemMenuItem(0, u"");
    AppendSystemMenuItem(IDM_ABOUTBOX, u"&About QuorelPOSSetup...");
    const HICON icon = LoadIconResource(IDR_MAINFRAME);
    SetIcon(icon, ICON_BIG);
    SetIcon(icon, ICON_SMALL);
    FillDeviceTree();
    // Comes after the filling, so the buttons start disabled even if that moved the selection.
    EnableEntryCommands(false);
    return TRUE;
}

void CQuorelPOSSetupDlg::OnSysCommand(UINT id) {
    // The About item's command and the 15 after it.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    }
}

void CQuorelPOSSetupDlg::EnableEntryCommands(bool enable) {
    EnableDlgItem(IDC_EDIT_DEVICE, enable);
    EnableDlgItem(IDC_REMOVE_DEVICE, enable);
    EnableDlgItem(IDC_CHECK_HEALTH, enable);
}

// Clears the whole tree first, so item handles from before the call are no longer valid. The array
// and both loops are fixed at three classes; a further entry in kDeviceClasses would not appear
// until they grow.
void CQuorelPOSSetupDlg::FillDeviceTree() {
    DeleteTreeItem(IDC_TREE_DEVICES, TVI_ROOT);
    HTREEITEM categories[3];
    for (int i = 0; i < 3; ++i)
        categories[i] = InsertTreeItem(IDC_TREE_DEVICES, kDeviceClasses[i].category);
    for (int i = 0; i < 3; ++i)
        AddDeviceItems(categories[i], kDeviceClasses[i].kind);
}

void CQuorelPOSSetupDlg::AddDeviceItems(HTREEITEM category, DeviceKind kind) {
    CRegKey classKey;
    // A class key that cannot be opened leaves its category in the tree without entries.
    if (classKey.Open(HKEY_LOCAL_MACHINE, ClassOf(kind).classKey, KEY_READ) != ERROR_SUCCESS)
        return;
    for (const DeviceItem& item : ListDevices(kind))
        InsertTreeItem(IDC_TREE_DEVICES, ItemText(item.key, item.ldn), category);
    // Expanded when the class has entries of any maker.
    if (!classKey.SubKeyNames().empty())
        ExpandTreeItem(IDC_TREE_DEVICES, category, TVE_EXPAND);
}

BOOL CQuorelPOSSetupDlg::OnNotify(int id, int code) {
    if (id != IDC_TREE_DEVICES || code != TVN_SELCHANGEDW)
        return CDialog::OnNotify(id, code);
    const HTREEITEM selected = GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_CARET);
    // Keeps m_selectedText in step with the tree, "" when nothing is selected. The commands rely
    // on this, as they read the class from the tree but the key and LDN from this copy.
    m_selectedText = selected ? GetTreeItemText(IDC_TREE_DEVICES, selected) : WString();
    // A text that names a category is no entry, so the buttons are enabled for devices only.
    EnableEntryCommands(selected && !ClassByCategory(m_selectedText));
    // The drop highlight marks the item even while the focus is on a button; a null item removes
    // it.
    SelectDropTarget(IDC_TREE_DEVICES, selected);
    return TRUE;
}

// Asks the tree itself rather than m_selectedText. A category has no parent, so it gives null and
// the entry commands return without doing anything.
const DeviceClass* CQuorelPOSSetupDlg::SelectedClass() const {
    const HTREEITEM selected = GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_CARET);
    const HTREEITEM parent =
        selected ? GetNextTreeItem(IDC_TREE_DEVICES, selected, TVGN_PARENT) : nullptr;
    return parent ? ClassByCategory(GetTreeItemText(IDC_TREE_DEVICES, parent)) : nullptr;
}

BOOL CQuorelPOSSetupDlg::OnCommand(int id, int code) {
    if (code != BN_CLICKED)
        return CDialog::OnCommand(id, code);
    switch (id) {
        case IDC_ADD_PRINTER:
            AddPrinter();
            return TRUE;
        case IDC_ADD_CASH_DRAWER:
            AddAccessory(DeviceKind::CashDrawer);
            return TRUE;
        case IDC_ADD_MSR:
            AddAccessory(DeviceKind::Msr);
            return TRUE;
        case IDC_EDIT_DEVICE:
            EditSelected();
            return TRUE;
        case IDC_REMOVE_DEVICE:
            RemoveSelected();
            return TRUE;
        case IDC_CHECK_HEALTH:
            CheckHealthOfSelected();
            return TRUE;
        default:
            return CDialog::OnCommand(id, code);
    }
}

void CQuorelPOSSetupDlg::AddPrinter() {
    CPrinterSelectDlg choice;
    // OK with no line selected gives an empty result and ends the command like a cancel.
    if (choice.DoModal() != IDOK || choice.m_result.empty())
        return;
    if (RunPrinterSetup(*this, choice.m_result, u"", true).refreshTree)
        FillDeviceTree();
}

// Any kind but CashDrawer is handled as an MSR, so do not call this for a printer. The chosen
// printer's text is all that the setup of a new accessory needs; the name stays empty.
void CQuorelPOSSetupDlg::AddAccessory(DeviceKind kind) {
    WString printer;
    if (kind == DeviceKind::CashDrawer) {
        CCDSelectDlg choice;
        if (choice.DoModal() != IDOK)
            return;
        printer = choice.m_result;
    } else {
        CMsrSelectDlg choice;
        if (choice.DoModal() != IDOK)
            return;
        printer = choice.m_result;
    }
    if (printer.empty())
        return;
    const SaveResult result = kind == DeviceKind::CashDrawer
                                  ? RunCashDrawerSetup(*this, u"", printer, true)
                                  : RunMsrSetup(*this, u"", printer, true);
    if (result.refreshTree)
        FillDeviceTree();
}

void CQuorelPOSSetupDlg::EditSelected() {
    const DeviceClass* deviceClass = SelectedClass();
    if (!deviceClass)
        return;
    const DeviceItem item = SplitItemText(m_selectedText);
    SaveResult result;
    switch (deviceClass->kind) {
        case DeviceKind::Printer:
            result = RunPrinterSetup(*this, item.key, item.ldn, false);
            break;
        case DeviceKind::CashDrawer:
            result = RunCashDrawerSetup(*this, item.key, u"", false);
            break;
        case DeviceKind::Msr:
            result = RunMsrSetup(*this, item.key, u"", false);
            break;
    }
    if (result.refreshTree)
        RefillAfterChange();
}

void CQuorelPOSSetupDlg::RefillAfterChange() {
    FillDeviceTree();
    const HTREEITEM selected = GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_CARET);
    if (!selected || GetNextTreeItem(IDC_TREE_DEVICES, selected, TVGN_CHILD))
        EnableEntryCommands(false);
}

void CQuorelPOSSetupDlg::RemoveSelected() {
    const DeviceClass* deviceClass = SelectedClass();
    if (!deviceClass)
        return;
    const DeviceItem item = SplitItemText(m_selectedText);
    // There is no undo: the entry and its LDN go at once.
    const WString question =
        u"Remove the " + WString(deviceClass->category) + u" entry \"" + m_selectedText + u"\"?";
    if (MessageBox(question, GetAppTitle().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const WString problem = RemoveDevice(deviceClass->kind, item.key, item.ldn);
    RefillAfterChange();
    if (!problem.empty())
        MessageBox(problem, GetAppTitle().c_str(), MB_OK);
}

void CQuorelPOSSetupDlg::CheckHealthOfSelected() {
    const DeviceClass* deviceClass = SelectedClass();
    if (!deviceClass)
        return;
    // A device with an LDN is opened by it, as an application would.
    const DeviceItem item = SplitItemText(m_selectedText);
    // An item "Front / L1" is opened as "L1"; an item "Front", without a slash, by its whole text.
    const WString name = m_selectedText.find(u'/') != WString::npos ? item.ldn : m_selectedText;
    const CheckHealthOutcome outcome =
        CheckHealthOfDevice(deviceClass->kind, name, OPOS_CH_INTERACTIVE);
    if (!outcome.message.empty())
        MessageBox(outcome.message, GetAppTitle().c_str(), MB_OK);
}

}  // namespace setup
