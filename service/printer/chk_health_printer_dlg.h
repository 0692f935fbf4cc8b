// CChkHealthPrinterDlg: the printer's interactive check health (dialog 5000). It shows what the
// service object is, and lets the user ask the printer for its status or print a sample,
// showing the communication, cover and paper state each test found.
#pragma once

#include "service/foundation/chk_health_dlg.h"

constexpr UINT IDD_CHKHEALTH_PRINTER = 5000;
constexpr int IDC_PTR_DEVICE_NAME = IDC_CHK_DEVICE_NAME;
constexpr int IDC_PTR_SERVICE_OBJECT = IDC_CHK_SERVICE_OBJECT;
constexpr int IDC_PTR_COMM_CAPTION = 5003;
constexpr int IDC_PTR_COVER_CAPTION = 5004;
constexpr int IDC_PTR_PAPER_CAPTION = 5005;
constexpr int IDC_PTR_GET_STATUS = 5006;
constexpr int IDC_PTR_SO_VERSION = IDC_CHK_SO_VERSION;
constexpr int IDC_PTR_COMM_STATUS = 5008;
constexpr int IDC_PTR_COVER_STATUS = 5009;
constexpr int IDC_PTR_PAPER_STATUS = 5010;
// The template gives "Print Sample" the dialog's own number.
constexpr int IDC_PTR_PRINT_SAMPLE = 5000;

extern const DialogTemplate kChkHealthPrinterTemplate;

// What the dialog asks of the printer, on the dialog's (the application's) thread.
class IPrinterHealthCheck {
  public:
    // The internal test (status request) or the external one (sample print), setting
    // CheckHealthText as CheckHealth does; the transmission's result.
    virtual LONG RunHealthTest(bool external) = 0;
    // CapCoverSensor, and the status the test's reply left.
    virtual bool HasCoverSensor() = 0;
    virtual bool CoverOpen() = 0;
    virtual bool RecEmpty() = 0;
    virtual bool RecNearEnd() = 0;

  protected:
    ~IPrinterHealthCheck() = default;
};

class CChkHealthPrinterDlg : public CChkHealthDlg {
  public:
    explicit CChkHealthPrinterDlg(IPrinterHealthCheck& printer)
        : CChkHealthDlg(kChkHealthPrinterTemplate), m_printer(printer) {}

  protected:
    BOOL OnCommand(int id, int code) override;

  private:
    // Runs a test and shows what it found.
    void RunTest(bool external);

    IPrinterHealthCheck& m_printer;
};
