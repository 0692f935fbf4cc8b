// CQuorelPOSSetupDlg: the program's main window (102). The device tree lists this maker's
// entries of the three classes under their category items ("key / LDN"); the buttons add a
// printer, a cash drawer or an MSR, and edit, remove or check the health of the selected
// entry. Everything is read from the registry when the tree is filled and written at once by
// the setups; nothing is kept between runs.
#pragma once

#include "platform/ui/dialog.h"
#include "setup/registry_io.h"
#include "setup/templates.h"

namespace setup {

class CQuorelPOSSetupDlg : public CDialog {
  public:
    CQuorelPOSSetupDlg() : CDialog(kMainTemplate) {}

    // Rebuilds the tree from the registry (FillDeviceTree).
    void FillDeviceTree();

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;
    BOOL OnNotify(int id, int code) override;
    void OnSysCommand(UINT id) override;
    // Enter while no button has the focus closes the window as Exit does.
    void OnOK() override { EndDialog(IDCANCEL); }

  private:
    void AddDeviceItems(HTREEITEM category, DeviceKind kind);
    void EnableEntryCommands(bool enable);
    // Fills the tree again after an entry changed or vanished; the selection is gone then, so
    // Edit, Remove and Check Health are disabled.
    void RefillAfterChange();
    void AddPrinter();
    void AddAccessory(DeviceKind kind);
    void EditSelected();
    void RemoveSelected();
    void CheckHealthOfSelected();
    // The class of the selected item's parent, or null for a category item or none.
    const DeviceClass* SelectedClass() const;

    WString m_selectedText;  // the selected item's text, copied at every selection change
};

}  // namespace setup
