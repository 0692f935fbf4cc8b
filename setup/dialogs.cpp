/*
 * Moves values between the dialogs' controls and the settings structures, and runs each setup from
 * loading to saving. A Run function fills a local settings object and gives the dialog a reference
 * to it; DoDataExchange writes the user's input straight into that object, which then goes to the
 * matching Save function. Both wizard pages share one PrinterSettings, so the interface chosen on
 * page 1 decides what page 2 shows and checks. List contents have to be in place before an
 * exchange can select from them.
 */
#include "setup/dialogs.h"

#include "platform/ui/backend.h"
#include "platform/ui/ddx.h"
#include "setup/connection_text.h"
#include "setup/model_table.h"
#include "setup/port_discovery.h"
#include "setup/resource.h"

namespace setup {

// --- field exchange

void DDX_CBSelect(CDataExchange* pDX, int id, WString& value) {
    // Once an earlier field has failed, the value is left as it was.
    if (pDX->Failed())
        return;
    pDX->PrepareCtrl(id);
    CDialog& dialog = *pDX->m_pDlgWnd;
    if (pDX->m_bSaveAndValidate) {
        value = dialog.GetDlgItemText(id);
        return;
    }
    if (dialog.SelectString(id, -1, value) != CB_ERR)
        return;
    // Clears an earlier selection first, so that the list does not go on showing an item that is
    // not the value.
    dialog.SetCurSel(id, -1);
    const ControlState* list = dialog.FindControl(id);
    // CBS_DROPDOWNLIST (3) includes the bit of CBS_DROPDOWN (2), so both bits are masked and
    // compared. Testing CBS_DROPDOWN alone would also match pick-only lists, which have no edit
    // field to fill.
    if (list && (list->style & CBS_DROPDOWNLIST) == CBS_DROPDOWN)
        dialog.SetDlgItemText(id, value);
}

void DDX_PositiveText(CDataExchange* pDX, int id, UINT& value) {
    if (!pDX->Failed() && pDX->m_bSaveAndValidate) {
        const WString text = pDX->m_pDlgWnd->GetDlgItemText(id);
        // Leading blanks are skipped, so "  -5" is refused just as "-5" is. A blank field has no
        // first character and goes on to DDX_Text.
        const size_t start = text.find_first_not_of(u" \t");
        if (start != WString::npos && text[start] == u'-') {
            // Prepares the field first, so that the failure belongs to this edit control.
            pDX->PrepareEditCtrl(id);
            pDX->Fail(kPromptPositiveInteger);
            return;
        }
    }
    DDX_Text(pDX, id, value);
}

// --- choices

BOOL CChoiceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ResetContent(m_listId);
    for (const WString& choice : m_choices)
        AddString(m_listId, choice);
    return TRUE;
}

BOOL CChoiceDlg::OnCommand(int id, int code) {
    // A double click chooses, as OK does.
    if (id == m_listId && code == LBN_DBLCLK) {
        // The virtual OnOK runs, so a double click stores m_result too.
        OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(id, code);
}

void CChoiceDlg::OnOK() {
    // The selected text is copied before the base class ends the dialog.
    m_result = GetItemText(m_listId, GetCurSel(m_listId));
    CDialog::OnOK();
}

// The choices are gathered while the dialog object is constructed and stay fixed while it is open.
CPrinterSelectDlg::CPrinterSelectDlg()
    : CChoiceDlg(kPrinterSelectTemplate, IDC_MODEL_LIST, ModelNames(GetInstDir())) {}

CCDSelectDlg::CCDSelectDlg()
    : CChoiceDlg(kCDSelectTemplate, IDC_CD_PRINTER_LIST, PrintersForDrawer()) {}

CMsrSelectDlg::CMsrSelectDlg()
    : CChoiceDlg(kMsrSelectTemplate, IDC_MSR_PRINTER_LIST, PrintersForMsr()) {}

// --- options

BOOL CPrinterOptionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A character set already chosen or loaded goes before the one in the model file.
    const WString current = m_current.empty() ? CurrentCharacterSet(m_model) : m_current;
    int selection = CB_ERR;
    for (const WString& item : CharacterSetList(m_model)) {
        // The index comes from AddString, so it fits the item's real place in the list. Codes are
        // compared whole: an item reading "437(USA)" matches "437" but not "43". If several items
        // share the code, the last one is selected.
        const int index = AddString(IDC_CHARACTER_SET, item);
        if (CharacterSetCode(item) == current)
            selection = index;
    }
    if (selection == CB_ERR)
        selection = FindString(IDC_CHARACTER_SET, -1, m_current);
    SetCurSel(IDC_CHARACTER_SET, selection);
    return TRUE;
}

void CPrinterOptionDlg::OnOK() {
    // Keeps the whole item text; CSetupConn cuts it down to the code.
    m_result = GetDlgItemText(IDC_CHARACTER_SET);
    CDialog::OnOK();
}

// --- the printer wizard

void CSetupConn::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEVICE_NAME, m_settings.deviceName);
    // The length check follows its own field's exchange, because a DDV routine reports against the
    // control prepared last.
    DDV_MaxChars(pDX, m_settings.deviceName, 20);
    DDX_Text(pDX, IDC_LDN, m_settings.ldn);
    DDV_MaxChars(pDX, m_settings.ldn, 20);
    DDX_Radio(pDX, IDC_IF_SERIAL, m_settings.interface);
    DDX_Check(pDX, IDC_BLUETOOTH, m_settings.bluetooth);
}

BOOL CSetupConn::OnSetActive() {
    // Loads the controls each time the page comes up, so the Bluetooth box and the interface
    // buttons agree with the settings.
    UpdateData(FALSE);
    EnableDlgItem(IDC_BLUETOOTH, m_settings.interface == 0);
    GetSheet()->SetWizardButtons(PSWIZB_NEXT);
    return TRUE;
}

BOOL CSetupConn::OnCommand(int id, int code) {
    if (code != BN_CLICKED)
        return CPropertyPage::OnCommand(id, code);
    switch (id) {
        // A click does not change m_settings.interface, which is written only by the exchange. The
        // box is therefore enabled from the clicked id, not from the setting.
        case IDC_IF_SERIAL:
        case IDC_IF_USB:
        case IDC_IF_ETHERNET:
            // Bluetooth is a kind of serial link; the box keeps its tick while disabled.
            EnableDlgItem(IDC_BLUETOOTH, id == IDC_IF_SERIAL);
            return TRUE;
        case IDC_OPTIONS: {
            // The choice goes directly into the shared settings, without an exchange. Cancelling
            // the options leaves it as it was, and cancelling the wizard drops it with the rest.
            CPrinterOptionDlg options(m_settings.model, m_settings.characterSet);
            if (options.DoModal() == IDOK)
                m_settings.characterSet = CharacterSetCode(options.m_result);
            return TRUE;
        }
        default:
            return CPropertyPage::OnCommand(id, code);
    }
}

namespace {

struct ListChoices {
    int id;
    std::vector<const char16_t*> items;
};

// The fixed lists of page 2, in the order they are filled.
const ListChoices kSerialLists[] = {
    {IDC_BAUD_RATE, {u"9600", u"19200", u"38400", u"57600", u"115200", u"230400"}},
    {IDC_DATA_BITS, {u"7", u"8"}},
    {IDC_PARITY, {u"None", u"Odd", u"Even"}},
    {IDC_STOP_BITS, {u"1", u"2"}},
    {IDC_FLOW_CONTROL, {u"XON/XOFF"}},
    {IDC_USB_PORT, {u"USB1", u"USB2"}},
};

// Labels are listed with their controls so that a group appears and disappears as a whole.
constexpr int kSerialGroup[] = {IDC_LABEL_PORT,   IDC_SERIAL_PORT, IDC_LABEL_BAUD,
                                IDC_BAUD_RATE,    IDC_LABEL_DATA,  IDC_DATA_BITS,
                                IDC_LABEL_PARITY, IDC_PARITY,      IDC_LABEL_STOP,
                                IDC_STOP_BITS,    IDC_LABEL_FLOW,  IDC_FLOW_CONTROL};
constexpr int kEthernetGroup[] = {IDC_LABEL_IP, IDC_IP_ADDRESS, IDC_LABEL_IP_PORT, IDC_IP_PORT};
constexpr int kUsbGroup[] = {IDC_LABEL_USB, IDC_USB_PORT};

}  // namespace

BOOL CSetupSerial::OnInitDialog() {
    // Each port shows its device (and adapter) beside its COM name; the field keeps the name.
    m_ports = FindSerialPorts();
    // Items must stay in the order of m_ports, because ExchangePort uses an index into m_ports as
    // the list index.
    for (const SerialPort& port : m_ports)
        AddString(IDC_SERIAL_PORT, SerialPortLabel(port));
    for (const ListChoices& list : kSerialLists) {
        for (const char16_t* item : list.items)
            AddString(list.id, item);
    }
    // Called after the lists are filled: the base class runs the first exchange, and on empty
    // lists it would find no item to select.
    CPropertyPage::OnInitDialog();
    return TRUE;
}

void CSetupSerial::ExchangePort(CDataExchange* pDX) {
    if (pDX->Failed())
        return;
    if (!pDX->m_bSaveAndValidate) {
        // The port's own item, not the first that begins with its name (COM1 is not COM10).
        for (size_t i = 0; i < m_ports.size(); ++i) {
            // Case is ignored, so a stored "com3" selects COM3.
            if (CompareNoCase(m_ports[i].comName, m_settings.port) == 0) {
                SetCurSel(IDC_SERIAL_PORT, static_cast<int>(i));
                return;
            }
        }
        // A stored port that is not among those found stays in the edit field as text, so saving
        // keeps it.
        SetCurSel(IDC_SERIAL_PORT, -1);
        SetDlgItemText(IDC_SERIAL_PORT, m_settings.port);
        return;
    }
    pDX->PrepareCtrl(IDC_SERIAL_PORT);
    const WString text = GetDlgItemText(IDC_SERIAL_PORT);
    // Text that matches no label is kept as typed; a match below replaces it with the bare port
    // name.
    m_settings.port = text;
    for (const SerialPort& port : m_ports) {
        if (SerialPortLabel(port) == text)
            m_settings.port = port.comName;
    }
    // A device path is taken whole; a COM name has at most 10 characters.
    if (!IsDevicePath(m_settings.port))
        DDV_MaxChars(pDX, m_settings.port, 10);
}

void CSetupSerial::DoDataExchange(CDataExchange* pDX) {
    ExchangePort(pDX);
    DDX_CBSelect(pDX, IDC_BAUD_RATE, m_settings.baudRate);
    DDX_CBSelect(pDX, IDC_DATA_BITS, m_settings.dataBits);
    DDX_CBSelect(pDX, IDC_PARITY, m_settings.parity);
    DDX_CBSelect(pDX, IDC_STOP_BITS, m_settings.stopBits);
    DDX_CBSelect(pDX, IDC_FLOW_CONTROL, m_settings.flowControl);
    DDX_CBSelect(pDX, IDC_USB_PORT, m_settings.usbPort);
    // The address field takes IPv4, IPv6 and host names; the address and port are checked
    // only for a TCP/IP printer, whose group is the one shown.
    const bool tcp = m_settings.interface == 2;
    DDX_Text(pDX, IDC_IP_ADDRESS, m_settings.ipAddress);
    // Tests the value DDX_Text has just read, so it has to come after it.
    if (tcp && pDX->m_bSaveAndValidate && !pDX->Failed() && !IsPrinterAddress(m_settings.ipAddress))
        pDX->Fail(kPromptAddress);
    DDX_Text(pDX, IDC_IP_PORT, m_settings.ipPort);
    // Both ends are allowed: 1 and 65535 pass, 0 and 65536 fail.
    if (tcp && pDX->m_bSaveAndValidate && !pDX->Failed() &&
        (m_settings.ipPort < 1 || m_settings.ipPort > 65535))
        pDX->Fail(kPromptPortNumber);
}

// The kinds are those of PrinterSettings::interface; a value outside 0 to 2 hides all three
// groups.
void CSetupSerial::ShowGroup(int interfaceKind) {
    for (const int id : kSerialGroup)
        ShowDlgItem(id, interfaceKind == 0 ? SW_SHOW : SW_HIDE);
    for (const int id : kEthernetGroup)
        ShowDlgItem(id, interfaceKind == 2 ? SW_SHOW : SW_HIDE);
    for (const int id : kUsbGroup)
        ShowDlgItem(id, interfaceKind == 1 ? SW_SHOW : SW_HIDE);
}

BOOL CSetupSerial::OnSetActive() {
    UpdateData(FALSE);
    // Done at each activation, not once at creation, because the user can go back and pick another
    // interface.
    ShowGroup(m_settings.interface);
    if (m_settings.interface != 1) {
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        return TRUE;
    }
    // The entry binds one unit: the one found before, or any printer of the model.
    const bool bound = !m_settings.usbProductId.empty();
    const WString productId =
        bound ? m_settings.usbProductId : UsbProductIdForModel(m_settings.model);
    // A success stores both ids, so going Back and then Next looks for that same unit again. An
    // empty serial number is passed only while no unit is bound.
    const auto found = FindUsbPrinter(productId, bound ? m_settings.usbSerialNumber : WString());
    if (found) {
        m_settings.usbProductId = found->productId;
        m_settings.usbSerialNumber = found->serialNumber;
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    } else {
        // Finish stays disabled until the page is activated again with the printer found; Back and
        // then Next repeats the search.
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
        MessageBox(kUsbNotReadyMessage, GetAppTitle().c_str(), MB_OK);
    }
    return TRUE;
}

// Both pages keep a reference to settings, so it must outlive the sheet. They are added in the
// order the wizard shows them.
CSetupSheet::CSetupSheet(PrinterSettings& settings)
    : CPropertySheet(u"", IDD_SETUP_SHEET), m_conn(settings), m_serial(settings) {
    AddPage(&m_conn);
    AddPage(&m_serial);
    SetWizardMode();
}

BOOL CSetupSheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    ShowDlgItem(IDHELP, SW_HIDE);
    SetDlgItemText(ID_WIZBACK, u"Back");
    SetDlgItemText(ID_WIZNEXT, u"Next");
    SetDlgItemText(ID_WIZFINISH, u"Finish");
    SetDlgItemText(IDCANCEL, u"Cancel");
    return TRUE;
}

// --- accessories

void CCDSetupDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_DEVICE_NAME, m_settings.deviceName);
    DDV_MaxChars(pDX, m_settings.deviceName, 20);
    DDX_Text(pDX, IDC_CONN_PRINTER, m_settings.connPrinter);
    DDV_MaxChars(pDX, m_settings.connPrinter, 20);
    DDX_Text(pDX, IDC_LDN, m_settings.ldn);
    DDV_MaxChars(pDX, m_settings.ldn, 20);
    DDX_Radio(pDX, IDC_PIN2, m_settings.pinNumber);
    DDX_PositiveText(pDX, IDC_PULSE_ON, m_settings.pulseOnTime);
    DDX_PositiveText(pDX, IDC_PULSE_OFF, m_settings.pulseOffTime);
}

void CMsrSetupDlg::DoDataExchange(CDataExchange* pDX) {
    // No length check here: the name is the printer's key plus "_MSR", so a 20-character printer
    // name already gives 24 characters.
    DDX_Text(pDX, IDC_DEVICE_NAME, m_settings.deviceName);
    DDX_Text(pDX, IDC_CONN_PRINTER, m_settings.connPrinter);
    DDX_Text(pDX, IDC_LDN, m_settings.ldn);
    DDV_MaxChars(pDX, m_settings.ldn, 20);
    DDX_Radio(pDX, IDC_TRACK123, m_settings.deviceTrack);
    DDX_PositiveText(pDX, IDC_WAIT_TIME, m_settings.waitTime);
}

// --- the setups with their saves

namespace {

WString NoLongerExists(WStringView key) {
    return u"The device \"" + WString(key) + u"\" no longer exists.";
}

// Shows the message, if there is one, and hands the result on unchanged, so callers can return it
// directly.
SaveResult Report(CDialog& owner, SaveResult result) {
    if (!result.message.empty())
        owner.MessageBox(result.message, GetAppTitle().c_str(), MB_OK);
    return result;
}

// An entry that was removed since the tree was filled: the tree is filled again, so that it no
// longer offers it.
SaveResult Vanished(CDialog& owner, WStringView key) {
    SaveResult result;
    result.message = NoLongerExists(key);
    result.refreshTree = true;
    return Report(owner, std::move(result));
}

}  // namespace

// For a new printer name is the model, for an edit the entry's key. The caller's ldn replaces the
// loaded one and also serves as the previous LDN when saving.
SaveResult RunPrinterSetup(CDialog& owner, WStringView name, WStringView ldn, bool isNew) {
    PrinterSettings settings;
    if (isNew) {
        settings = NewPrinter(name);
    } else if (auto loaded = LoadPrinter(name)) {
        settings = std::move(*loaded);
    } else {
        return Vanished(owner, name);
    }
    settings.ldn = WString(ldn);
    CSetupSheet sheet(settings);
    // The pages have changed only the local settings, so leaving the wizard other than by Finish
    // writes nothing.
    if (sheet.DoModal() != ID_WIZFINISH)
        return {};
    return Report(owner, SavePrinter(settings, isNew, ldn));
}

// A new drawer uses only printer, an edit only name.
SaveResult RunCashDrawerSetup(CDialog& owner, WStringView name, WStringView printer, bool isNew) {
    DrawerSettings settings;
    if (isNew) {
        settings = NewDrawer(printer);
    } else if (auto loaded = LoadDrawer(name)) {
        settings = std::move(*loaded);
    } else {
        return Vanished(owner, name);
    }
    // Copied before the dialog runs, because the dialog overwrites settings.ldn and the save needs
    // the old value too.
    const WString previousLdn = settings.ldn;
    CCDSetupDlg dialog(settings);
    if (dialog.DoModal() != IDOK)
        return {};
    return Report(owner, SaveDrawer(settings, isNew, previousLdn));
}

SaveResult RunMsrSetup(CDialog& owner, WStringView name, WStringView printer, bool isNew) {
    MsrSettings settings;
    if (isNew) {
        settings = NewMsr(printer);
    } else if (auto loaded = LoadMsr(name)) {
        settings = std::move(*loaded);
    } else {
        return Vanished(owner, name);
    }
    // As for the drawer, the old LDN has to be taken before the dialog can change it.
    const WString previousLdn = settings.ldn;
    CMsrSetupDlg dialog(settings);
    // An empty result means not saved, no tree refresh and no message.
    if (dialog.DoModal() != IDOK)
        return {};
    return Report(owner, SaveMsr(settings, isNew, previousLdn));
}

}  // namespace setup
