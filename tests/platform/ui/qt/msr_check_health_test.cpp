// The MSR's interactive check health on screen, the whole way: CheckHealth(3) through the MSR
// control object puts up the dialog in Qt's modal loop, "Set MSR Mode" arms the virtual
// printer's reader, and a card swiped while the dialog is up is read by the service object's
// window (dispatched by that loop), shown in the track boxes and delivered as a data event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <chrono>
#include <functional>

#include "service/msr/chk_health_msr_dlg.h"
#include "tests/platform/ui/qt/qt_test_support.h"
#include "tests/service/msr/msr_fixture.h"

namespace qlpos::test {
namespace {

// Runs Qt's events (and with them the thread's window messages) until done or 10 s.
bool ProcessEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class MsrCheckHealthOnScreen : public MsrOnVirtualPrinter {
  protected:
    // Qt's loop runs on this thread, so the card reader lives here too: its dialog must come up
    // on the thread of the test's QApplication.
    MsrCheckHealthOnScreen() : MsrOnVirtualPrinter(opos::Threading::CallerThread) {}

    void SetUp() override {
        ASSERT_TRUE(kOffscreen);
        MsrOnVirtualPrinter::SetUp();
    }
    void TearDown() override {
        Backend().SetShownHook({});
        MsrOnVirtualPrinter::TearDown();
    }
    CScopedDialogBackend m_installed{&Backend()};
};

TEST_P(MsrCheckHealthOnScreen, ACardSwipedWhileTheDialogIsUpIsShownAndDelivered) {
    Handle();
    OpenMsr();
    bool shown = false;
    Backend().SetShownHook([&](CDialog& dialog) {
        shown = true;
        ASSERT_EQ(dialog.Template().id, IDD_CHKHEALTH_MSR);
        auto* track1 = qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_MSR_TRACK1));
        auto* track2 = qobject_cast<QLineEdit*>(Backend().Control(dialog, IDC_MSR_TRACK2));
        ASSERT_TRUE(track1 && track2);
        Click(dialog, IDC_MSR_SET_MODE);
        EXPECT_TRUE(ProcessEventsUntil([&] { return m_sim.MsrArmed(); })) << "armed";
        ASSERT_TRUE(m_sim.Swipe(kTrack1, kTrack2, kTrack3));
        EXPECT_TRUE(ProcessEventsUntil([&] { return !track1->text().isEmpty(); }));
        EXPECT_EQ(track1->text().toStdString(), kTrack1);
        EXPECT_EQ(track2->text().toStdString(), kTrack2);
        EXPECT_TRUE(ProcessEventsUntil([&] { return m_recorder->Count() == 1; }));
        Screenshot(Backend().Window(dialog), "check-health-msr");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(m_msr.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    EXPECT_TRUE(shown);
    const auto events = m_recorder->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "data");
    EXPECT_EQ(events[0].a, 0x0068254C) << "76, 37 and 104 bytes";
    // The dialog's own error reporting is undone; data events stay on, as the dialog left them.
    EXPECT_EQ(m_msr.GetPropertyNumber(PIDXMsr_ErrorReportingType), MSR_ERT_CARD);
}

INSTANTIATE_TEST_SUITE_P(Transports, MsrCheckHealthOnScreen, ::testing::Values(TcpTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
