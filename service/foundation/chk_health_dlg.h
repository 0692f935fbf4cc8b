// CChkHealthDlg: what the printer's, the cash drawer's and the MSR's check-health dialogs
// share: the three texts that say which device and service object the user is checking, on
// the labels 5001, 5002 and 5007 that each of their templates has.
#pragma once

#include "platform/ui/dialog.h"

constexpr int IDC_CHK_DEVICE_NAME = 5001;
constexpr int IDC_CHK_SERVICE_OBJECT = 5002;
constexpr int IDC_CHK_SO_VERSION = 5007;

class CChkHealthDlg : public CDialog {
  public:
    // Composes the three texts: "Device Name : ", "Service Object : " and
    // "Service Object Version : " followed by the description, the service object's
    // description and its version as "%d.%d.%d".
    void SetServiceInfo(WStringView deviceDescription, WStringView serviceObjectDescription,
                        LONG serviceObjectVersion);

    WString m_deviceNameText;
    WString m_serviceObjectText;
    WString m_versionText;

  protected:
    explicit CChkHealthDlg(const DialogTemplate& dialogTemplate) : CDialog(dialogTemplate) {}
    // Puts the three texts on their labels.
    BOOL OnInitDialog() override;
};
