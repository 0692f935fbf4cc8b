// The setup program's dialogs on the dialog runtime: the logic of each, free of any toolkit
// (a scripted user drives them in tests, Qt windows on a display). The values they load and
// save, and the rules of saving, are setup/devices.h's.
#pragma once

#include "platform/ui/property_sheet.h"
#include "setup/devices.h"
#include "setup/port_discovery.h"
#include "setup/templates.h"

namespace setup {

// Field exchange of a drop-down list by text: saving reads the list's text; loading selects
// the first item that begins with the text, ignoring case, and failing that puts the text
// into an editable list's edit field, or leaves a pick-only list without selection.
void DDX_CBSelect(CDataExchange* pDX, int id, WString& value);
// A UINT field that refuses a minus sign with "Enter a positive integer." instead of
// wrapping it round.
void DDX_PositiveText(CDataExchange* pDX, int id, UINT& value);

class CAboutDlg : public CDialog {
  public:
    CAboutDlg() : CDialog(kAboutTemplate) {}
};

// A choice from a list (models, or printers for an accessory): the selected text on OK, ""
// when none.
class CChoiceDlg : public CDialog {
  public:
    CChoiceDlg(const DialogTemplate& choiceTemplate, int listId, std::vector<WString> choices)
        : CDialog(choiceTemplate), m_listId(listId), m_choices(std::move(choices)) {}
    WString m_result;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;
    void OnOK() override;

  private:
    const int m_listId;
    const std::vector<WString> m_choices;
};

// 103: the models with a model file in the installation folder.
class CPrinterSelectDlg : public CChoiceDlg {
  public:
    CPrinterSelectDlg();
};
// 107 and 109: this maker's printers that can take a drawer / an MSR.
class CCDSelectDlg : public CChoiceDlg {
  public:
    CCDSelectDlg();
};
class CMsrSelectDlg : public CChoiceDlg {
  public:
    CMsrSelectDlg();
};

// 112: the model's character sets; the selected item's text on OK.
class CPrinterOptionDlg : public CDialog {
  public:
    CPrinterOptionDlg(WStringView model, WStringView current)
        : CDialog(kPrinterOptionTemplate), m_model(model), m_current(current) {}
    WString m_result;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    const WString m_model;
    const WString m_current;
};

// Wizard page 1 (105): LDN, interface, Bluetooth, Options.
class CSetupConn : public CPropertyPage {
  public:
    explicit CSetupConn(PrinterSettings& settings)
        : CPropertyPage(kSetupConnTemplate), m_settings(settings) {}

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnSetActive() override;
    BOOL OnCommand(int id, int code) override;

  private:
    PrinterSettings& m_settings;
};

// Wizard page 2 (104): the serial, Ethernet or USB settings.
class CSetupSerial : public CPropertyPage {
  public:
    explicit CSetupSerial(PrinterSettings& settings)
        : CPropertyPage(kSetupSerialTemplate), m_settings(settings) {}

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnSetActive() override;

  private:
    void ShowGroup(int interfaceKind);
    // The serial port field: loaded as its port's item, stored as the COM name or path.
    void ExchangePort(CDataExchange* pDX);
    PrinterSettings& m_settings;
    std::vector<SerialPort> m_ports;  // the list's ports, in its order
};

// The printer wizard: page 1 then page 2; DoModal gives ID_WIZFINISH when finished.
class CSetupSheet : public CPropertySheet {
  public:
    explicit CSetupSheet(PrinterSettings& settings);

  protected:
    BOOL OnInitDialog() override;

  private:
    CSetupConn m_conn;
    CSetupSerial m_serial;
};

// 108 and 110: the accessory setups.
class CCDSetupDlg : public CDialog {
  public:
    explicit CCDSetupDlg(DrawerSettings& settings)
        : CDialog(kCDSetupTemplate), m_settings(settings) {}

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    DrawerSettings& m_settings;
};

class CMsrSetupDlg : public CDialog {
  public:
    explicit CMsrSetupDlg(MsrSettings& settings)
        : CDialog(kMsrSetupTemplate), m_settings(settings) {}

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    MsrSettings& m_settings;
};

// The setups with their saves, as the main window runs them: the dialog, then the save, then
// the message (owned by owner). A new printer is of model name; an edit works on the entry
// key. Return what the save did (saved false when cancelled or refused).
SaveResult RunPrinterSetup(CDialog& owner, WStringView name, WStringView ldn, bool isNew);
SaveResult RunCashDrawerSetup(CDialog& owner, WStringView name, WStringView printer, bool isNew);
SaveResult RunMsrSetup(CDialog& owner, WStringView name, WStringView printer, bool isNew);

}  // namespace setup
