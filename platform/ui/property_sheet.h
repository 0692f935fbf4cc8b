// Property sheets in wizard mode: CPropertySheet is a dialog holding pages (CPropertyPage)
// of which one at a time is shown inside it, with the wizard's Back, Next, Finish and Cancel
// buttons below. Each page is a modeless dialog with its own template, created the first time
// it becomes active and kept until the sheet closes.
//
// The steps, as the Windows property sheet takes them:
// - Activation: the page's OnSetActive (by default, every activation but the first loads the
//   controls from the members; the first one follows OnInitDialog, which did). The page sets
//   the buttons it offers there (SetWizardButtons).
// - Next / Back: OnWizardNext / OnWizardBack (0 goes on, -1 stays), then OnKillActive of the
//   page being left (by default saves and validates its controls; FALSE stays), then the
//   neighbour's activation.
// - Finish: OnWizardFinish (by default OnKillActive); TRUE ends the sheet with ID_WIZFINISH.
// - Cancel (also Esc and the close box): OnQueryCancel; TRUE ends it with IDCANCEL.
// The sheet's caption is its own when not empty, else the active page's.
//
// Threads: the dialog's thread only, as for every CDialog.
#pragma once

#include <vector>

#include "platform/ui/dialog.h"

constexpr int IDHELP = 9;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;
// SetWizardButtons flags.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

class CPropertySheet;

class CPropertyPage : public CDialog {
  public:
    explicit CPropertyPage(const DialogTemplate& pageTemplate) : CDialog(pageTemplate) {}

    CPropertySheet* GetSheet() const { return m_sheet; }

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    virtual BOOL OnWizardFinish() { return OnKillActive(); }
    virtual BOOL OnQueryCancel() { return TRUE; }

  private:
    friend class CPropertySheet;
    CPropertySheet* m_sheet = nullptr;
    bool m_firstSetActive = true;
};

// The sheet's template is built from its pages, so it lives in a base constructed before the
// dialog that refers to it.
struct CPropertySheetTemplate {
    DialogTemplate m_sheetTemplate;
};

class CPropertySheet : private CPropertySheetTemplate, public CDialog {
  public:
    // id: the sheet's dialog id (what a scripted user expects).
    explicit CPropertySheet(WStringView caption, UINT id = 0);

    // Pages are added before DoModal and must outlive the sheet's run.
    void AddPage(CPropertyPage* page);
    void SetWizardMode() { m_wizard = true; }
    bool IsWizard() const { return m_wizard; }

    // Which of Back, Next and Finish are offered (PSWIZB_*): Finish (or a disabled Finish)
    // takes Next's place.
    void SetWizardButtons(DWORD flags);
    DWORD GetWizardButtons() const { return m_buttons; }

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    // Leaves the active page (OnKillActive must agree) and activates page index.
    BOOL SetActivePage(int index);

    CDialog* ActiveChild() const override { return GetActivePage(); }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code) override;
    void OnCancel() override;
    void OnDestroy() override;

  private:
    void Activate(int index);
    void Relayout();

    std::vector<CPropertyPage*> m_pages;
    int m_active = -1;
    bool m_wizard = false;
    DWORD m_buttons = PSWIZB_NEXT;
    WString m_ownCaption;
};
