/*
 * Lays out the cash drawer's check-health dialog and ties its button to the drawer kick. The
 * template gives the information labels bare captions, which initialisation replaces with full
 * texts: the base class fills three and this class the printer line. A click on the button sends
 * the pulse directly from the command handler.
 */
#include "service/drawer/chk_health_cd_dlg.h"

namespace {

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

}  // namespace

// The label ids must stay those that the two OnInitDialog methods write to, or a label keeps its
// bare caption.
const DialogTemplate kChkHealthCDTemplate{
    IDD_CHKHEALTH_CD,
    u"Cash Drawer Check Health",
    u"Microsoft Sans Serif",
    9,
    319,
    147,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
    {
        {IDOK, ControlKind::DefPushButton, u"Close", {252, 122, 60, 16}, kButton | WS_GROUP},
        {IDC_STATIC,
         ControlKind::GroupBox,
         u"POS Cash Drawer Driver Information",
         {7, 7, 305, 104},
         kLabel},
        {IDC_CD_DEVICE_NAME, ControlKind::Static, u"Device Name : ", {17, 24, 285, 10}, kLabel},
        {IDC_CD_CONN_PRINTER,
         ControlKind::Static,
         u"Connected Printer : ",
         {17, 44, 285, 10},
         kLabel},
        {IDC_CD_SERVICE_OBJECT,
         ControlKind::Static,
         u"Service Object : ",
         {17, 64, 285, 10},
         kLabel},
        {IDC_CD_SO_VERSION,
         ControlKind::Static,
         u"Service Object Version : ",
         {17, 84, 285, 10},
         kLabel},
        {IDC_CD_OPEN_DRAWER,
         ControlKind::PushButton,
         u"Open Cash Drawer",
         {7, 122, 90, 16},
         kButton},
    },
};

BOOL CChkHealthCDDlg::OnInitDialog() {
    CChkHealthDlg::OnInitDialog();
    SetDlgItemText(IDC_CD_CONN_PRINTER, m_connPrinterText);
    return TRUE;
}

BOOL CChkHealthCDDlg::OnCommand(int id, int code) {
    if (id == IDC_CD_OPEN_DRAWER && code == BN_CLICKED) {
        // The click is consumed without ending the dialog, so the user can kick again.
        KickDrawer(m_port, m_pulse);
        return TRUE;
    }
    return CDialog::OnCommand(id, code);
}
