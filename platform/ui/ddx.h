// Field exchange between a dialog's controls and its members (MFC's DDX / DDV): a dialog's
// DoDataExchange lists its fields once, and UpdateData runs that list in either direction.
// Saving checks what the user typed; the first field that fails shows its prompt in a message
// box owned by the dialog, takes the focus, and stops the exchange (every later DDX_ / DDV_
// call does nothing), so UpdateData(TRUE) returns FALSE and the dialog stays open.
//
// Numbers are read as the C library reads them: after blanks, an optional sign and decimal
// digits, up to the first other character (so "250ms" is 250); a UINT field takes a minus
// sign and wraps round, and a value beyond the type's range reads as its nearest end. Only a
// text that does not begin with a number is refused.
//
// Prompts: "Enter an integer." (int fields), "Enter a positive integer." (UINT fields),
// "Enter no more than %1 characters." (DDV_MaxChars, %1 the limit), shown with
// MB_OK | MB_ICONEXCLAMATION under the application's title (or the dialog's caption).
//
// Called on the dialog's thread from DoDataExchange only.
#pragma once

#include "platform/ui/dialog.h"

class CDataExchange {
  public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control the next DDV_ check applies to (MFC's PrepareCtrl / PrepareEditCtrl).
    void PrepareCtrl(int id) { m_idLastControl = id; }
    void PrepareEditCtrl(int id) { m_idLastControl = id; }
    // Shows prompt, focuses the last prepared control and stops the exchange.
    void Fail(WStringView prompt);
    bool Failed() const { return m_failed; }

    const BOOL m_bSaveAndValidate;  // TRUE: controls to members, checked
    CDialog* const m_pDlgWnd;
    int m_idLastControl = 0;

  private:
    bool m_failed = false;
};

// Edit texts.
void DDX_Text(CDataExchange* pDX, int id, WString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
// Saving: the last prepared control's text may have at most maxChars characters. Loading: the
// user may type no more than that many.
void DDV_MaxChars(CDataExchange* pDX, const WString& value, int maxChars);
// A check box's state (BST_*).
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The index of the checked button in the radio group that starts at id (-1: none).
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// List and combo box selection by index (-1: none) or by text (a combo box's edit text; on
// loading, the item with that text is selected or the edit text set).
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
void DDX_CBString(CDataExchange* pDX, int id, WString& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& index);
// An IP address control's address (blank fields as 0).
void DDX_IPAddress(CDataExchange* pDX, int id, DWORD& value);
