// CChkHealthCDDlg: the cash drawer's interactive check health (dialog 5011). It shows what
// the service object is and which printer it drives, and lets the user kick the drawer.
#pragma once

#include "platform/ui/dialog.h"
#include "service/drawer/drawer_pulse.h"

constexpr UINT IDD_CHKHEALTH_CD = 5011;
constexpr int IDC_CD_DEVICE_NAME = 5001;
constexpr int IDC_CD_SERVICE_OBJECT = 5002;
constexpr int IDC_CD_SO_VERSION = 5007;
constexpr int IDC_CD_OPEN_DRAWER = 5009;
constexpr int IDC_CD_CONN_PRINTER = 5010;

extern const DialogTemplate kChkHealthCDTemplate;

// Run modally on the service object's (the application's) thread. port is the shared port,
// which the service object keeps alive while the dialog runs; it may be null or closed, and
// then "Open Cash Drawer" does nothing.
class CChkHealthCDDlg : public CDialog {
  public:
    CChkHealthCDDlg(const DrawerPulse& pulse, CPort* port)
        : CDialog(kChkHealthCDTemplate), m_pulse(pulse), m_port(port) {}

    // The four texts, composed by the service object before DoModal.
    WString m_deviceNameText;
    WString m_connPrinterText;
    WString m_serviceObjectText;
    WString m_versionText;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;

  private:
    const DrawerPulse m_pulse;
    CPort* const m_port;
};
