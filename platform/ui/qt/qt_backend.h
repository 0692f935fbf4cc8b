// CQtDialogBackend: the window backend of the dialog runtime (platform/ui/backend.h) on Qt 6
// Widgets. It draws any dialog template, its controls placed by dialog units converted to
// pixels with the metrics of the system's sans font at the template's size (as Windows
// converts them with the dialog font), and runs a modal loop that keeps dispatching the
// thread's window messages (watching the message queue's descriptor), so service objects'
// hidden windows keep working while a dialog is up. A property sheet shows its active page
// inside its window.
//
// The platform library loads it as a plug-in (libqlpos-ui-qt.so, factory
// QlposCreateDisplayDialogBackend) when a display is present; a program may also link it and
// install it itself. It creates the QApplication when the process has none, and must then be
// used on the thread that runs the dialogs (the application's main thread, as Qt requires).
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/backend.h"

class QWidget;

class CQtDialogBackend : public IDialogBackend {
  public:
    CQtDialogBackend();
    ~CQtDialogBackend() override;

    void RunModalLoop(CDialog& dialog) override;
    int MessageBox(HWND owner, WStringView text, LPCWSTR caption, UINT type) override;
    void ControlChanged(CDialog& dialog, int controlId) override;
    void DialogEnded(CDialog& dialog) override;
    void DialogChanged(CDialog& dialog) override;

    // For tests and screenshots: the window (or a page's area) of a running dialog, and the
    // widget of one of its controls; null when there is none.
    QWidget* Window(const CDialog& dialog) const;
    QWidget* Control(const CDialog& dialog, int id) const;
    // Called on the dialog's thread once each modal dialog is on screen, inside its loop: a
    // test acts there as a user would (clicks, keys), a screenshot is taken there.
    void SetShownHook(std::function<void(CDialog&)> hook);
    // Called with each message box's text instead of showing it; it returns the answer.
    void SetMessageBoxHook(std::function<int(WStringView text, UINT type)> hook);

    struct Impl;

  private:
    std::unique_ptr<Impl> m;
};

extern "C" IDialogBackend* QlposCreateDisplayDialogBackend();
