/*
 * Runs a set of pages inside one dialog whose template is built in memory from the pages' sizes.
 * Each added page recomputes that template, so pages must be added before the sheet runs. Starting
 * it activates page 0; button clicks then ask the active page before moving, finishing or
 * cancelling. A page is created at its first activation and stays created while others are shown,
 * until OnDestroy takes them all down.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>

namespace {

// The wizard's button row below the pages, in dialog units.
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kMargin = 7;
// One unit for the etched line, then the button between two margins: 14 + 2 * 7 + 1 = 29.
constexpr short kRowHeight = kButtonHeight + 2 * kMargin + 1;

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

}  // namespace

// The first activation follows Create, whose OnInitDialog loads the controls; later ones reload
// them, since other pages may have changed the members meanwhile.
BOOL CPropertyPage::OnSetActive() {
    if (m_firstSetActive)
        m_firstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

// A failed validation returns FALSE, which makes SetActivePage stay on this page.
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

CPropertySheet::CPropertySheet(WStringView caption, UINT id)
    : CDialog(m_sheetTemplate), m_ownCaption(caption) {
    m_sheetTemplate.id = id;
    m_sheetTemplate.caption = m_ownCaption;
    m_sheetTemplate.fontName = u"MS Shell Dlg";
    m_sheetTemplate.style |= DS_CENTER;
    Relayout();
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page || IsRunning())
        return;
    page->m_sheet = this;
    m_pages.push_back(page);
    Relayout();
}

// The sheet is as large as its largest page plus the button row: Back and Next side by side,
// Finish in Next's place, then Cancel and Help.
void CPropertySheet::Relayout() {
    short cx = 4 * kButtonWidth + 5 * kMargin;
    short cy = 0;
    for (const CPropertyPage* page : m_pages) {
        cx = std::max(cx, page->Template().cx);
        cy = std::max(cy, page->Template().cy);
        // The default name doubles as "not chosen yet": the first page with another font decides,
        // and later pages no longer change it.
        if (m_sheetTemplate.fontName == u"MS Shell Dlg") {
            m_sheetTemplate.fontName = page->Template().fontName;
            m_sheetTemplate.fontPointSize = page->Template().fontPointSize;
        }
    }
    m_sheetTemplate.cx = cx;
    m_sheetTemplate.cy = static_cast<short>(cy + kRowHeight);
    // Placed from the right edge: at the minimum width of 235, Help starts at 178, Cancel at 121,
    // Next at 64 and Back at 14.
    const short y = static_cast<short>(cy + kMargin + 1);
    const short help = static_cast<short>(cx - kMargin - kButtonWidth);
    const short cancel = static_cast<short>(help - kMargin - kButtonWidth);
    const short next = static_cast<short>(cancel - kMargin - kButtonWidth);
    const short back = static_cast<short>(next - kButtonWidth);
    m_sheetTemplate.controls = {
        {IDC_STATIC,
         ControlKind::Static,
         u"",
         {0, cy, cx, 1},
         WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ},
        {ID_WIZBACK,
         ControlKind::PushButton,
         u"< Back",
         {back, y, kButtonWidth, kButtonHeight},
         kButton},
        {ID_WIZNEXT,
         ControlKind::DefPushButton,
         u"Next >",
         {next, y, kButtonWidth, kButtonHeight},
         kButton},
        {ID_WIZFINISH,
         ControlKind::PushButton,
         u"Finish",
         {next, y, kButtonWidth, kButtonHeight},
         WS_CHILD | WS_TABSTOP},
        {IDCANCEL,
         ControlKind::PushButton,
         u"Cancel",
         {cancel, y, kButtonWidth, kButtonHeight},
         kButton},
        {IDHELP, ControlKind::PushButton, u"Help", {help, y, kButtonWidth, kButtonHeight}, kButton},
    };
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

// Flags set before the sheet runs are only remembered; OnInitDialog applies them. Either finish
// flag swaps Next for Finish, and PSWIZB_DISABLEDFINISH alone shows it disabled.
void CPropertySheet::SetWizardButtons(DWORD flags) {
    m_buttons = flags;
    if (!IsRunning())
        return;
    const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    EnableDlgItem(ID_WIZBACK, (flags & PSWIZB_BACK) != 0);
    ShowDlgItem(ID_WIZNEXT, finish ? SW_HIDE : SW_SHOW);
    EnableDlgItem(ID_WIZNEXT, (flags & PSWIZB_NEXT) != 0);
    ShowDlgItem(ID_WIZFINISH, finish ? SW_SHOW : SW_HIDE);
    EnableDlgItem(ID_WIZFINISH, (flags & PSWIZB_FINISH) != 0);
}

BOOL CPropertySheet::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_wizard) {
        // Without wizard mode the sheet offers its pages with OK and Cancel only.
        ShowDlgItem(ID_WIZBACK, SW_HIDE);
        SetDlgItemText(ID_WIZNEXT, u"OK");
    }
    // Must precede Activate, or it would overwrite the buttons a page sets in its OnSetActive.
    SetWizardButtons(m_buttons);
    Activate(0);
    return TRUE;
}

void CPropertySheet::Activate(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page)
        return;
    m_active = index;
    if (!page->IsRunning())
        page->Create(this);
    SetWindowText(m_ownCaption.empty() ? page->Template().caption : m_ownCaption);
    page->OnSetActive();
}

// The range check also stops Back on the first page (index -1) and Next on the last.
BOOL CPropertySheet::SetActivePage(int index) {
    if (!GetPage(index) || index == m_active)
        return FALSE;
    CPropertyPage* current = GetActivePage();
    if (current && !current->OnKillActive())
        return FALSE;
    Activate(index);
    return TRUE;
}

BOOL CPropertySheet::OnCommand(int id, int code) {
    CPropertyPage* page = GetActivePage();
    if (code != BN_CLICKED || !page)
        return CDialog::OnCommand(id, code);
    if (id == IDOK) {
        // Enter: the button that is the default at the time.
        const bool finish = IsDlgItemVisible(ID_WIZFINISH);
        const int button = finish ? ID_WIZFINISH : ID_WIZNEXT;
        // A disabled default button swallows Enter in wizard mode; otherwise Enter goes straight
        // to finishing.
        if (!m_wizard || IsDlgItemEnabled(button))
            return OnCommand(m_wizard ? button : ID_WIZFINISH, BN_CLICKED);
        return TRUE;
    }
    if (id == ID_WIZNEXT && !m_wizard)
        id = ID_WIZFINISH;
    switch (id) {
        case ID_WIZNEXT:
            // -1 vetoes the move; any other answer still leaves OnKillActive to agree.
            if (page->OnWizardNext() != -1)
                SetActivePage(m_active + 1);
            return TRUE;
        case ID_WIZBACK:
            if (page->OnWizardBack() != -1)
                SetActivePage(m_active - 1);
            return TRUE;
        case ID_WIZFINISH:
            // FALSE keeps the sheet open; otherwise DoModal returns ID_WIZFINISH, not IDOK.
            if (page->OnWizardFinish())
                EndDialog(ID_WIZFINISH);
            return TRUE;
        default:
            return CDialog::OnCommand(id, code);
    }
}

void CPropertySheet::OnCancel() {
    CPropertyPage* page = GetActivePage();
    if (!page || page->OnQueryCancel())
        EndDialog(IDCANCEL);
}

void CPropertySheet::OnDestroy() {
    for (CPropertyPage* page : m_pages)
        page->DestroyDialog();
    // GetPage answers null for -1, so no destroyed page still counts as active.
    m_active = -1;
}
