/*
 * Lays out the printer's health dialog and serves its two test buttons. A click goes from
 * OnCommand to RunTest, which has the printer object carry out the test and then turns the return
 * code and the printer's state into three status texts. The test has to run first, because the
 * cover and paper queries answer from the status its reply left.
 */
#include "service/printer/chk_health_printer_dlg.h"

#include <string>

#include "platform/opos/opos.h"

namespace {

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Disabled as well as read-only, so the user can neither type in the status fields nor tab to
// them.
constexpr DWORD kStatusEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_DISABLED | ES_READONLY;

}  // namespace

// Rectangles are x, y, width and height in dialog units. The group boxes end at 7 + 306 = 313 of
// 320, which leaves the same margin of 7 on both sides. The three status fields start empty and
// are filled by RunTest.
const DialogTemplate kChkHealthPrinterTemplate{
    IDD_CHKHEALTH_PRINTER,
    u"Printer Check Health",
    u"Microsoft Sans Serif",
    9,
    320,
    200,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
    {
        {IDC_STATIC,
         ControlKind::GroupBox,
         u"POS Printer Driver Information",
         {7, 17, 306, 65},
         kLabel},
        {IDC_PTR_DEVICE_NAME, ControlKind::Static, u"Device Name", {22, 34, 284, 8}, kLabel},
        {IDC_PTR_SERVICE_OBJECT, ControlKind::Static, u"Service Object", {22, 49, 284, 8}, kLabel},
        {IDC_PTR_SO_VERSION,
         ControlKind::Static,
         u"Service Object Version",
         {22, 64, 284, 8},
         kLabel},
        {IDC_STATIC, ControlKind::GroupBox, u"Printer Status", {7, 90, 306, 73}, kLabel},
        {IDC_PTR_COMM_CAPTION,
         ControlKind::Static,
         u"Communication Status",
         {22, 104, 77, 8},
         kLabel},
        {IDC_PTR_COMM_STATUS,
         ControlKind::Edit,
         u"",
         {102, 103, 204, 14},
         kStatusEdit | ES_AUTOHSCROLL},
        {IDC_PTR_COVER_CAPTION, ControlKind::Static, u"Cover Status", {22, 122, 77, 8}, kLabel},
        {IDC_PTR_COVER_STATUS, ControlKind::Edit, u"", {102, 122, 99, 14}, kStatusEdit},
        {IDC_PTR_PAPER_CAPTION, ControlKind::Static, u"Paper Status", {22, 140, 77, 8}, kLabel},
        {IDC_PTR_PAPER_STATUS, ControlKind::Edit, u"", {102, 141, 99, 14}, kStatusEdit},
        {IDC_PTR_GET_STATUS, ControlKind::PushButton, u"Get Status", {50, 173, 61, 17}, kButton},
        {IDC_PTR_PRINT_SAMPLE,
         ControlKind::PushButton,
         u"Print Sample",
         {130, 173, 61, 17},
         kButton},
        {IDOK, ControlKind::DefPushButton, u"Close", {210, 173, 61, 17}, kButton | WS_GROUP},
    },
};

BOOL CChkHealthPrinterDlg::OnCommand(int id, int code) {
    // Only a click starts a test. Other notifications from these two buttons, and the Close
    // button, are left to the base class.
    if ((id == IDC_PTR_GET_STATUS || id == IDC_PTR_PRINT_SAMPLE) && code == BN_CLICKED) {
        RunTest(id == IDC_PTR_PRINT_SAMPLE);
        return TRUE;
    }
    return CDialog::OnCommand(id, code);
}

void CChkHealthPrinterDlg::RunTest(bool external) {
    const LONG rc = m_printer.RunHealthTest(external);
    WString communication;
    WString cover;
    WString paper;
    // OPOS_E_EXTENDED still counts as on-line: RunHealthTest likewise takes it as a test that got
    // a reply, so the cover and paper state can be shown. After any other failure that state could
    // date from an earlier test, hence N.A.
    if (rc != OPOS_SUCCESS && rc != OPOS_E_EXTENDED) {
        communication = u"Off-line or result failed with code " + Utf8ToWide(std::to_string(rc));
        cover = u"N.A";
        paper = u"N.A";
    } else {
        communication = u"On-line";
        cover = !m_printer.HasCoverSensor() ? u"No Sensor"
                : m_printer.CoverOpen()     ? u"Cover open"
                                            : u"Cover OK";
        // Empty is asked before near end, so a printer reporting both shows "No Paper".
        paper = m_printer.RecEmpty()     ? u"No Paper"
                : m_printer.RecNearEnd() ? u"Paper near end"
                                         : u"Paper OK";
    }
    SetDlgItemText(IDC_PTR_COMM_STATUS, communication);
    SetDlgItemText(IDC_PTR_COVER_STATUS, cover);
    SetDlgItemText(IDC_PTR_PAPER_STATUS, paper);
    ShowDlgItem(IDC_PTR_COMM_STATUS, SW_SHOW);
    ShowDlgItem(IDC_PTR_COVER_STATUS, SW_SHOW);
    ShowDlgItem(IDC_PTR_PAPER_STATUS, SW_SHOW);
}
