// Who shows the dialogs of a process. A backend puts a running CDialog in front of a user (Qt
// windows, or a script in tests) and turns what the user does into the dialog's control state
// and commands. The process has at most one backend installed. With none installed, the
// window backend is loaded the first time a dialog or message box needs it, provided a
// display is present (GetDisplayDialogBackend). Without either, nothing can be shown: DoModal
// returns -1 and MessageBoxW answers 0, as Windows does when it cannot create the dialog or
// show the box. That is what a point-of-sale process without a display gets from an
// interactive check health, and it must treat it as the failure it is.
//
// Contract: SetDialogBackend from any thread; the backend must stay alive until it has been
// replaced and no dialog it runs is still open. A backend's functions are called on the
// thread that runs the dialog, with no lock of this module held.
#pragma once

#include <string>

#include "platform/ui/ui.h"

class CDialog;

class IDialogBackend {
  public:
    virtual ~IDialogBackend() = default;

    // Runs the modal loop of a dialog whose OnInitDialog has run and that has not ended:
    // shows it, feeds the user's actions into it (CDialog::UserCommand / UserNotify after
    // changing the control state through CDialog::MutableControl) and handles the calling
    // thread's window messages, until the dialog has ended. Returns only then.
    virtual void RunModalLoop(CDialog& dialog) = 0;
    // Shows a message box owned by owner (a dialog's window, or null) and returns the button
    // chosen (IDOK...), or 0 when it cannot be shown. caption null: "Error".
    virtual int MessageBox(HWND owner, WStringView text, LPCWSTR caption, UINT type) = 0;
    // The dialog's logic changed a control (text, state, items, selection): a backend that
    // draws refreshes it. Called for every change, also during OnInitDialog.
    virtual void ControlChanged(CDialog& dialog, int controlId) {
        (void)dialog;
        (void)controlId;
    }
    // The dialog's logic ended the dialog: a backend's loop returns at its next turn.
    virtual void DialogEnded(CDialog& dialog) { (void)dialog; }
    // The dialog's own window changed: caption, icons, system menu, timers, or the child
    // shown inside it (CDialog::ActiveChild, a property sheet's page).
    virtual void DialogChanged(CDialog& dialog) { (void)dialog; }
};

// Installs backend for the process (null: none). Returns the one it replaces.
IDialogBackend* SetDialogBackend(IDialogBackend* backend);
IDialogBackend* GetDialogBackend();

// The window backend: the Qt plug-in libqlpos-ui-qt.so beside the platform library, loaded
// on the first call that finds a display ($DISPLAY, $WAYLAND_DISPLAY or $QT_QPA_PLATFORM set
// and not empty), and kept for the process's life. Null without a display, or when the
// plug-in cannot be loaded. So a process links Qt only once it shows a dialog.
IDialogBackend* GetDisplayDialogBackend();
// Why GetDisplayDialogBackend gives none, for a program to tell its user: "no display" when none
// is there, else what kept the plug-in from loading (it is not installed, or the loader's
// reason). Empty when it gives one.
std::string DisplayDialogBackendProblem();
// The name under which the plug-in exports its factory: IDialogBackend* (*)().
constexpr const char* kDisplayBackendFactory = "QlposCreateDisplayDialogBackend";

// A message box through the process's backend; 0 without one.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// The title of the process's own message boxes (the application's name; MFC's
// AfxMessageBox). Empty until set: a dialog's own prompts then carry the dialog's caption.
void SetAppTitle(WStringView title);
WString GetAppTitle();

// Installs a backend for a scope and puts the previous one back at its end.
class CScopedDialogBackend {
  public:
    explicit CScopedDialogBackend(IDialogBackend* backend)
        : m_previous(SetDialogBackend(backend)) {}
    ~CScopedDialogBackend() { SetDialogBackend(m_previous); }
    CScopedDialogBackend(const CScopedDialogBackend&) = delete;
    CScopedDialogBackend& operator=(const CScopedDialogBackend&) = delete;

  private:
    IDialogBackend* m_previous;
};
