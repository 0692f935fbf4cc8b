// The Qt backend off screen (Qt's offscreen platform): every setup dialog and the three
// check-health dialogs drawn from its template with every control present, visible as its
// state says, inside the window and clear of the others; texts and clicks both ways; the
// wizard's buttons; window messages dispatched while a dialog is up; the plug-in loaded by the
// runtime. With $QLPOS_SCREENSHOT_DIR set, each screen is saved there as a PNG
// (scripts/screenshots.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <array>
#include <chrono>
#include <thread>

#include "platform/opos/opos.h"
#include "platform/ui/icons.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt/qt_backend.h"
#include "service/drawer/chk_health_cd_dlg.h"
#include "service/msr/chk_health_msr_dlg.h"
#include "service/printer/chk_health_printer_dlg.h"
#include "setup/dialogs.h"
#include "setup/main_window.h"
#include "setup/resource.h"
#include "tests/platform/ui/qt/qt_test_support.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Every control of dialog (and of the page shown inside it) has its widget, shown as its
// state says, inside the window, and no two shown controls but group boxes overlap.
// Every text a user reads in the window, measured with the font it is drawn in against the room
// its widget has after layout: labels, group titles, buttons, check boxes and radio buttons.
void ExpectNoTextCut(QWidget* window) {
    // The search is recursive, so the widgets of a page shown inside the window are measured along
    // with the window's own.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show once window itself is shown, so controls
        // hidden on purpose, such as a wizard button of another page, are not measured.
        if (!widget->isVisibleTo(window))
            continue;
        const QFontMetrics metrics(widget->font());
        QString text;
        int room = 0;
        int needed = 0;
        // A label that holds a picture fails this test and matches none of the later branches, so
        // its text stays empty and it is skipped below.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->pixmap().isNull()) {
            text = label->text();
            room = label->contentsRect().width() - 2 * label->margin() - label->indent();
            needed = metrics.horizontalAdvance(text);
            EXPECT_GE(label->contentsRect().height(), metrics.height()) << text.toStdString();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
            room = group->width();
            // The title needs its own width plus two average characters: a title 80 pixels wide in
            // a font averaging 6 needs 92.
            needed = metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth();
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            // Both kinds derive from QAbstractButton, which is what makes the static_cast valid
            // for either of them.
            text = static_cast<QAbstractButton*>(widget)->text();
            room = widget->width();
            needed = widget->sizeHint().width();  // the indicator, its spacing and the text
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = button->text();
            room = button->width();
            // The style's margin counts once on each side of the text: 60 pixels of text with a
            // margin of 4 need 68.
            needed = metrics.horizontalAdvance(text) +
                     2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        }
        // Line edits, lists and other widgets that took no branch arrive here with no text, as do
        // labels and buttons whose text is empty.
        if (text.isEmpty())
            continue;
        EXPECT_LE(needed, room) << "\"" << text.toStdString() << "\" is cut in "
                                << window->windowTitle().toStdString();
    }
}

// Walks the controls of the dialog's template, then those of the page active inside it, and
// compares each widget with the state the dialog's logic holds for it. The rectangles of both
// walks go into one list in window coordinates, so a page control that covers a wizard button is
// found as well. Call it while the dialog is up, when its window exists.
void ExpectLaidOut(CDialog& dialog) {
    QWidget* window = Backend().Window(dialog);
    ASSERT_TRUE(window);
    ExpectNoTextCut(window);
    std::vector<std::pair<int, QRect>> shown;
    auto collect = [&](CDialog& owner, QPoint offset) {
        for (const DialogControl& item : owner.Template().controls) {
            // IDC_STATIC is no unique id, so a control that carries it cannot be looked up by id
            // and is left out.
            if (item.id == IDC_STATIC)
                continue;
            QWidget* widget = Backend().Control(owner, item.id);
            // A failed ASSERT returns from this lambda only: the rest of this owner's controls are
            // skipped, but the page and the overlap check still run.
            ASSERT_TRUE(widget) << "control " << item.id << " of " << owner.Template().id;
            const ControlState* state = owner.FindControl(item.id);
            ASSERT_TRUE(state);
            EXPECT_EQ(widget->isVisibleTo(window), state->visible) << item.id;
            EXPECT_EQ(widget->isEnabled(), state->enabled) << item.id;
            // Hidden controls may share their place with shown ones, so their geometry is not
            // checked.
            if (!state->visible)
                continue;
            // geometry() is relative to the widget's parent. For a page at (10, 20), a control at
            // (5, 5) is therefore checked at (15, 25) of the window.
            const QRect rect = widget->geometry().translated(offset);
            EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(rect))
                << "control " << item.id << " of dialog " << owner.Template().id << " lies outside";
            EXPECT_GT(rect.width(), 0);
            // A group box surrounds the controls it groups, so it would count as overlapping each
            // of them. It still has to lie inside the window.
            if (item.kind != ControlKind::GroupBox)
                shown.emplace_back(item.id, rect);
        }
    };
    collect(dialog, {});
    // A plain dialog has no active child. In a wizard this is the page on show, whose position in
    // the window becomes the offset of its controls.
    if (CDialog* page = dialog.ActiveChild())
        collect(*page, Backend().Window(*page)->pos());
    for (size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 compares each pair once and no control with itself: three controls
        // give the pairs 0-1, 0-2 and 1-2.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << shown[i].first << " overlaps " << shown[j].first << " in "
                << dialog.Template().id;
        }
    }
}

// DoModal does not return until its dialog ends, so a test hands its actions to Steps first and
// then calls DoModal. The backend's shown hook runs them from inside the modal call, and what they
// leave behind is checked after it returns.
class QtDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kOffscreen);
        setup::RegisterProgramIcon();
        SetAppTitle(u"QuorelPOSSetup");
        CRegKey install;
        // The members are built before SetUp runs, so m_registry is already in place when this key
        // is written. InstDir points at the source tree's models folder.
        install.Create(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceInfo\\Quorel OPOS");
        install.SetStringValue(u"InstDir", Utf8ToWide((SourceDir() / "models").string()));
        // Message boxes are recorded and answered with OK at once, so a prompt cannot block the
        // test; tests compare m_messages with the prompts they expect.
        Backend().SetMessageBoxHook([this](WStringView text, UINT) {
            m_messages.emplace_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        // The backend is shared by the whole program and outlives the fixture, while both hooks
        // capture this. Left in place, they would reach into a destroyed fixture at the next
        // dialog.
        Backend().SetShownHook({});
        Backend().SetMessageBoxHook({});
        SetAppTitle(u"");
    }

    // Each dialog shown is handed to the next step, in order.
    void Steps(std::vector<std::function<void(CDialog&)>> steps) {
        m_steps = std::move(steps);
        // Starting again from zero lets one test call Steps several times, once before each
        // DoModal.
        m_step = 0;
        Backend().SetShownHook([this](CDialog& dialog) {
            if (m_step >= m_steps.size()) {
                ADD_FAILURE() << "an unexpected dialog " << dialog.Template().id;
                // Without this the surplus dialog would wait for input that never comes, and the
                // test would hang instead of failing.
                dialog.EndDialog(IDCANCEL);
                return;
            }
            // The index moves on before the step runs, because a step may click a button that
            // opens another dialog. The hook is then entered again while the outer step is still
            // active, and it must find the following step, not the same one.
            m_steps[m_step++](dialog);
        });
    }

    TempRegistry m_registry;
    CScopedDialogBackend m_installed{&Backend()};
    std::vector<std::function<void(CDialog&)>> m_steps;
    size_t m_step = 0;
    std::vector<WString> m_messages;
};

TEST_F(QtDialogs, TheSetupScreensAreLaidOutFromTheirTemplates) {
    // A printer with an LDN, a drawer and an MSR in the tree.
    setup::SaveResult saved = setup::SavePrinter(setup::NewPrinter(u"QLP-D70"), true, u"");
    ASSERT_TRUE(saved.saved) << WideToUtf8(saved.message);
    auto printer = setup::LoadPrinter(u"QLP-D70");
    printer->ldn = u"FRONT";
    // The second argument is true where a new device is saved for the first time and false here,
    // where the existing QLP-D70 is saved again with its LDN.
    ASSERT_TRUE(setup::SavePrinter(*printer, false, u"").saved);
    ASSERT_TRUE(setup::SaveDrawer(setup::NewDrawer(u"QLP-D70"), true, u"").saved);
    ASSERT_TRUE(setup::SaveMsr(setup::NewMsr(u"QLP-D70"), true, u"").saved);

    auto shot = [](const std::string& name) {
        // The name is captured by copy because the returned step runs long after this call, and
        // its parameter, have gone.
        return [name](CDialog& dialog) {
            ExpectLaidOut(dialog);
            Screenshot(Backend().Window(dialog), name);
        };
    };
    // The steps follow the order in which the dialogs appear, not the nesting of the code. The
    // first step stays active throughout: its click on IDC_ADD_PRINTER returns after the model
    // choice and the wizard are closed, and the next click then opens the drawer's choice. A
    // dialog added to or removed from the flow shifts every later step.
    Steps({
        [&](CDialog& main) {
            auto* tree = Backend().Control(main, IDC_TREE_DEVICES);
            ASSERT_TRUE(tree);
            // The inner call finds the tree's root and the outer one its first child, which is
            // selected before the picture is taken.
            main.SelectTreeItem(
                IDC_TREE_DEVICES,
                main.GetNextTreeItem(IDC_TREE_DEVICES,
                                     main.GetNextTreeItem(IDC_TREE_DEVICES, nullptr, TVGN_ROOT),
                                     TVGN_CHILD));
            shot("main-window")(main);
            Click(main, IDC_ADD_PRINTER);
            Click(main, IDC_ADD_CASH_DRAWER);
            Click(main, IDC_ADD_MSR);
            main.UserSystemCommand(IDM_ABOUTBOX);
            main.EndDialog(IDCANCEL);
        },
        [&](CDialog& choice) {
            shot("add-printer")(choice);
            // The -1 starts the search at the top of the list, so the model is found by its name
            // wherever it stands.
            choice.SetCurSel(IDC_MODEL_LIST,
                             choice.FindStringExact(IDC_MODEL_LIST, -1, u"QLP-D70"));
            Click(choice, IDOK);
        },
        [&](CDialog& sheet) {
            shot("printer-wizard-page1")(sheet);
            Click(sheet, ID_WIZNEXT);
            shot("printer-wizard-page2-serial")(sheet);
            // The second page depends on the interface chosen on the first, so the wizard goes
            // back and picks Ethernet to show the other variant.
            Click(sheet, ID_WIZBACK);
            Click(sheet, IDC_IF_ETHERNET);
            Click(sheet, ID_WIZNEXT);
            shot("printer-wizard-page2-ethernet")(sheet);
            Click(sheet, IDCANCEL);
        },
        [&](CDialog& choice) {
            shot("add-cash-drawer")(choice);
            choice.SetCurSel(IDC_CD_PRINTER_LIST, 0);
            Click(choice, IDOK);
        },
        [&](CDialog& drawer) {
            shot("cash-drawer-setup")(drawer);
            Click(drawer, IDCANCEL);
        },
        [&](CDialog& choice) {
            shot("add-msr")(choice);
            Click(choice, IDCANCEL);
        },
        [&](CDialog& about) {
            shot("about")(about);
            Click(about, IDOK);
        },
    });
    setup::CQuorelPOSSetupDlg window;
    EXPECT_EQ(window.DoModal(), IDCANCEL);
    // The hook reports surplus dialogs by itself; this catches the opposite, a dialog that never
    // came up and left its step unused.
    EXPECT_EQ(m_step, m_steps.size());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(QtDialogs, TheMsrSetupAndTheOptionsAreLaidOut) {
    setup::MsrSettings msr = setup::NewMsr(u"QLP-T10");
    Steps({[](CDialog& dialog) {
        ExpectLaidOut(dialog);
        Screenshot(Backend().Window(dialog), "msr-setup");
        auto* name = qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_DEVICE_NAME));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), u"QLP-T10_MSR"_qs);
        // The name is made from the printer's, QLP-T10 giving QLP-T10_MSR, and the user cannot
        // edit it.
        EXPECT_FALSE(name->isEnabled());
        Click(dialog, IDOK);
    }});
    setup::CMsrSetupDlg dialog(msr);
    EXPECT_EQ(dialog.DoModal(), IDOK);

    Steps({[](CDialog& dialog) {
        ExpectLaidOut(dialog);
        Screenshot(Backend().Window(dialog), "printer-options");
        Click(dialog, IDCANCEL);
    }});
    setup::CPrinterOptionDlg options(u"QLP-D70", u"");
    EXPECT_EQ(options.DoModal(), IDCANCEL);
}

TEST_F(QtDialogs, TheDrawersCheckHealthDialogIsLaidOut) {
    Steps({[](CDialog& dialog) {
        ExpectLaidOut(dialog);
        auto* label = qobject_cast<QLabel*>(Backend().Control(dialog, IDC_CD_CONN_PRINTER));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), u"Connected Printer : QLP-D70"_qs);
        Screenshot(Backend().Window(dialog), "check-health-cash-drawer");
        Click(dialog, IDOK);
    }});
    CChkHealthCDDlg dialog(DrawerPulse{}, nullptr);
    // The texts are set before DoModal, and the step above expects the printer's line in its label
    // unchanged.
    dialog.m_deviceNameText = u"Device Name : QLStdCD";
    dialog.m_connPrinterText = u"Connected Printer : QLP-D70";
    dialog.m_serviceObjectText =
        u"Service Object : Quorel Systems OPOS CashDrawer Service Object for QL receipt printers";
    dialog.m_versionText = u"Service Object Version : 1.13.1";
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// A printer whose status request finds the cover shut and the paper near its end.
class CHealthyPrinter : public IPrinterHealthCheck {
  public:
    LONG RunHealthTest(bool) override { return OPOS_SUCCESS; }
    bool HasCoverSensor() override { return true; }
    bool CoverOpen() override { return false; }
    bool RecEmpty() override { return false; }
    bool RecNearEnd() override { return true; }
};

TEST_F(QtDialogs, ThePrintersAndTheMsrsCheckHealthDialogsAreLaidOut) {
    CHealthyPrinter printer;
    Steps({[](CDialog& dialog) {
        ExpectLaidOut(dialog);
        Click(dialog, IDC_PTR_GET_STATUS);
        auto* communication =
            qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_PTR_COMM_STATUS));
        ASSERT_TRUE(communication);
        EXPECT_FALSE(communication->text().isEmpty());
        // The wording is left open: the widget must show some text, and the same text the dialog's
        // logic holds.
        EXPECT_EQ(communication->text().toStdU16String(),
                  dialog.GetDlgItemText(IDC_PTR_COMM_STATUS));
        Screenshot(Backend().Window(dialog), "check-health-printer");
        Click(dialog, IDOK);
    }});
    CChkHealthPrinterDlg printerDialog(printer);
    printerDialog.m_deviceNameText = u"Device Name : QLP-D70";
    printerDialog.m_serviceObjectText =
        u"Service Object : Quorel Systems OPOS POSPrinter Service Object for QL thermal receipt "
        u"printer";
    printerDialog.m_versionText = u"Service Object Version : 1.13.11";
    EXPECT_EQ(printerDialog.DoModal(), IDOK);

    // The tracks of a card read while the dialog is up reach its boxes through its polling.
    Steps({[](CDialog& dialog) {
        ExpectLaidOut(dialog);
        auto* track1 = qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_MSR_TRACK1));
        ASSERT_TRUE(track1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The step runs inside the modal call, so it has to process events itself for the dialog's
        // polling to go on. Each round waits at most 50 ms, and the deadline turns a missing card
        // into a failure rather than a hang.
        while (track1->text().isEmpty() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(track1->text(), u"B4111111111111111^DOE/JOHN Q.MR^2512101"_qs);
        Click(dialog, IDOK);
    }});
    // The first callable plays the reader and returns the same three tracks at each call, the
    // third of them empty.
    CChkHealthMsrDlg msrDialog(
        [] {
            return std::array<WString, 3>{u"B4111111111111111^DOE/JOHN Q.MR^2512101",
                                          u"4111111111111111=2512101", u""};
        },
        [] {}, 20);
    msrDialog.m_deviceNameText = u"Device Name : QLP-D70 MSR";
    msrDialog.m_serviceObjectText =
        u"Service Object : Quorel Systems OPOS MSR Service Object for QL receipt printers";
    msrDialog.m_versionText = u"Service Object Version : 1.13.11";
    EXPECT_EQ(msrDialog.DoModal(), IDOK);
}

TEST_F(QtDialogs, TypingAndCheckingReachTheLogicAndTheLogicReachesTheWidgets) {
    setup::DrawerSettings drawer = setup::NewDrawer(u"QLP-D70");
    Steps({[](CDialog& dialog) {
        auto* ldn = qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_LDN));
        ASSERT_TRUE(ldn);
        ldn->setFocus();
        ldn->insert(u"TILL"_qs);  // as typed: textEdited
        EXPECT_EQ(dialog.GetDlgItemText(IDC_LDN), u"TILL");
        dialog.SetDlgItemText(IDC_PULSE_ON, u"-5");
        auto* pulse = qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_PULSE_ON));
        EXPECT_EQ(pulse->text(), u"-5"_qs);
        // The two pins exclude each other: checking one must clear the other in the dialog's logic
        // too, not just on screen.
        Click(dialog, IDC_PIN5);
        EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_PIN5), BST_CHECKED);
        EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_PIN2), BST_UNCHECKED);
        Click(dialog, IDOK);  // refused: the prompt, and the dialog stays
        EXPECT_FALSE(dialog.IsEnded());
        // setText does not emit textEdited, the signal that stands for typing, so the next line
        // emits it by hand. Without it the logic would keep the refused -5.
        pulse->setText(u"250"_qs);
        emit pulse->textEdited(pulse->text());
        Click(dialog, IDOK);
    }});
    setup::CCDSetupDlg dialog(drawer);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(drawer.ldn, u"TILL");
    // The setting holds 1 for IDC_PIN5, not the pin's own number.
    EXPECT_EQ(drawer.pinNumber, 1);
    EXPECT_EQ(drawer.pulseOnTime, 250u);
    // Exactly one prompt: the first OK met -5 and was refused, the second met 250 and closed the
    // dialog.
    EXPECT_EQ(m_messages, (std::vector<WString>{u"Enter a positive integer."}));
}

TEST_F(QtDialogs, TheWizardsButtonsGoBackNextAndFinish) {
    setup::PrinterSettings printer = setup::NewPrinter(u"QLP-D70");
    Steps({[](CDialog& sheet) {
        auto* next = qobject_cast<QPushButton*>(Backend().Control(sheet, ID_WIZNEXT));
        auto* finish = qobject_cast<QPushButton*>(Backend().Control(sheet, ID_WIZFINISH));
        ASSERT_TRUE(next && finish);
        EXPECT_TRUE(next->isVisibleTo(Backend().Window(sheet)));
        EXPECT_FALSE(finish->isVisibleTo(Backend().Window(sheet)));
        EXPECT_EQ(Backend().Window(sheet)->windowTitle(), u"Quorel POS Printer Setup"_qs);
        // The same two button widgets serve both pages; Finish appears on the second and is hidden
        // again on the way back.
        next->click();
        EXPECT_TRUE(finish->isVisibleTo(Backend().Window(sheet)));
        Click(sheet, ID_WIZBACK);
        EXPECT_FALSE(finish->isVisibleTo(Backend().Window(sheet)));
        next->click();
        finish->click();
    }});
    setup::CSetupSheet sheet(printer);
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
}

// A hidden window of the dialog's thread, as a service object's: it ends the dialog when the
// message another thread posted reaches it.
TEST_F(QtDialogs, WindowMessagesAreDispatchedWhileADialogIsUp) {
    // Static, because a window procedure is a plain function pointer: the lambda below can capture
    // nothing and reaches the dialog through this variable.
    static CDialog* s_dialog = nullptr;
    WNDCLASSW wc{};
    wc.lpszClassName = u"QtLoopProbe";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 1 && s_dialog) {
            // The wParam becomes the dialog's result, so the 77 posted below comes back from
            // DoModal and proves that this very message arrived.
            s_dialog->EndDialog(static_cast<INT_PTR>(wParam));
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    RegisterClassW(&wc);
    // A window's messages go to the queue of the thread that created it, here the one that will
    // run the dialog's loop.
    HWND probe =
        CreateWindowExW(0, u"QtLoopProbe", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(probe);
    std::thread poster;
    Steps({[&](CDialog& dialog) {
        s_dialog = &dialog;
        // Posting from the hook ensures that the dialog is already up. The handle is copied, and
        // the thread object lives outside the step so that it can be joined after DoModal.
        poster = std::thread([probe] { PostMessageW(probe, WM_USER + 1, 77, 0); });
    }});
    setup::CAboutDlg about;
    EXPECT_EQ(about.DoModal(), 77);
    poster.join();
    // The pointer refers to a local dialog, so it is cleared before that dialog goes; a late
    // message would then fall through to DefWindowProcW.
    s_dialog = nullptr;
    DestroyWindow(probe);
}

TEST_F(QtDialogs, TheRuntimeLoadsThePluginWhenADisplayIsPresent) {
    IDialogBackend* loaded = GetDisplayDialogBackend();
    ASSERT_NE(loaded, nullptr);
    // Takes the place of the backend the fixture installed, so that the dialog below is shown by
    // the loaded one and not by the test's own.
    CScopedDialogBackend none(nullptr);
    Backend().SetShownHook({});
    // The loaded backend shows a timer-driven dialog and ends it from its timer.
    class CTimed : public CDialog {
      public:
        CTimed() : CDialog(setup::kAboutTemplate) {}
        int m_ticks = 0;

      protected:
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            SetTimer(1, 5);
            return TRUE;
        }
        void OnTimer(UINT_PTR) override {
            // Ticks one and two only count; the third ends the dialog. The count must still be 3
            // after DoModal, so no tick may arrive once the dialog has ended.
            if (++m_ticks == 3)
                EndDialog(IDOK);
        }
    };
    CTimed timed;
    EXPECT_EQ(timed.DoModal(), IDOK);
    EXPECT_EQ(timed.m_ticks, 3);
}

}  // namespace
}  // namespace qlpos::test
