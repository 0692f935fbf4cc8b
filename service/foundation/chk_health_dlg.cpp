/*
 * Composes the three shared texts and puts them on their labels. SetServiceInfo only stores
 * strings, so it has to run before DoModal: OnInitDialog copies them once, and a later change does
 * not reach the screen.
 */
#include "service/foundation/chk_health_dlg.h"

#include "service/foundation/service_object_base.h"

void CChkHealthDlg::SetServiceInfo(WStringView deviceDescription,
                                   WStringView serviceObjectDescription,
                                   LONG serviceObjectVersion) {
    m_deviceNameText = WString(u"Device Name : ") + WString(deviceDescription);
    m_serviceObjectText = WString(u"Service Object : ") + WString(serviceObjectDescription);
    m_versionText = u"Service Object Version : " + FormatVersion(serviceObjectVersion);
}

BOOL CChkHealthDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_CHK_DEVICE_NAME, m_deviceNameText);
    SetDlgItemText(IDC_CHK_SERVICE_OBJECT, m_serviceObjectText);
    SetDlgItemText(IDC_CHK_SO_VERSION, m_versionText);
    return TRUE;
}
