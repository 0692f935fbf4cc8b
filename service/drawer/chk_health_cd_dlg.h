// CChkHealthCDDlg: the cash drawer's interactive check health (dialog 5011). It shows what
// the service object is and which printer it drives, and lets the user kick the drawer.
#pragma once

#include "service/drawer/drawer_pulse.h"
#include "service/foundation/chk_health_dlg.h"

constexpr UINT IDD_CHKHEALTH_CD = 5011;
constexpr int IDC_CD_DEVICE_NAME = IDC_CHK_DEVICE_NAME;
constexpr int IDC_CD_SERVICE_OBJECT = IDC_CHK_SERVICE_OBJECT;
constexpr int IDC_CD_SO_VERSION = IDC_CHK_SO_VERSION;
constexpr int IDC_CD_OPEN_DRAWER = 5009;
constexpr int IDC_CD_CONN_PRINTER = 5010;

extern const DialogTemplate kChkHealthCDTemplate;

// Run modally on the service object's (the application's) thread. port is the shared port,
// which the service object keeps alive while the dialog runs; it may be null or closed, and
// then "Open Cash Drawer" does nothing.
class CChkHealthCDDlg : public CChkHealthDlg {
  public:
    CChkHealthCDDlg(const DrawerPulse& pulse, CPort* port)
        : CChkHealthDlg(kChkHealthCDTemplate), m_pulse(pulse), m_port(port) {}

    // Beside the three texts of every check-health dialog, composed by the service object
    // before DoModal.
    WString m_connPrinterText;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;

  private:
    const DrawerPulse m_pulse;
    CPort* const m_port;
};
