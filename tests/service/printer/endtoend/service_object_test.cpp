// The printer object itself on the virtual printer, where a test needs what the control object
// does not reach: a shorter status reply limit, and a close while the application's handler
// holds a call open (the control object's Close waits for its callbacks; the object must not).
#include "service/printer/service_object.h"
#include "controls/event_sink.h"
#include "platform/ui/scripted_backend.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"

namespace qlpos::test {
namespace {

class PrinterObject : public EndToEnd {
  protected:
    void OpenObject(const std::shared_ptr<opos::Events>& events) {
        std::ofstream(m_models.Path() / "QLP-TEST.ini", std::ios::binary) << "";
        m_dispatch = opos::CEventDispatch::Create(events);
        const CBstr deviceClass(u"POSPrinter");
        const CBstr deviceName(u"QLP-TEST");
        ASSERT_EQ(m_object->OpenService(deviceClass.Get(), deviceName.Get(), m_dispatch.Get()),
                  OPOS_SUCCESS);
        ASSERT_EQ(m_object->ClaimDevice(1000), OPOS_SUCCESS);
        m_object->SetPropertyNumber(PIDX_DeviceEnabled, TRUE);
        ASSERT_EQ(m_object->GetPropertyNumber(PIDX_ResultCode), OPOS_SUCCESS);
    }
    void TearDown() override {
        m_object->CloseService();
        m_object->Release();
        if (m_dispatch)
            m_dispatch->Disconnect();
        EndToEnd::TearDown();
    }
    LONG Print(std::u16string_view text) {
        const CBstr data(text);
        return m_object->PrintNormal(PTR_S_RECEIPT, data.Get());
    }

    ServiceObject* m_object = new ServiceObject;
    ComPtr<opos::CEventDispatch> m_dispatch;
};

TEST_F(PrinterObject, SynchronousSendWithoutReplyTimesOutAndLeavesTheStateIdle) {
    OpenObject(RecordingEvents(m_events));
    m_object->SetStatusReplyLimit(200);
    m_sim.SetMuted(true);
    EXPECT_EQ(Print(u"abc\n"), OPOS_E_TIMEOUT);
    EXPECT_EQ(m_object->GetPropertyNumber(PIDX_ResultCode), OPOS_E_TIMEOUT);
    EXPECT_EQ(m_object->GetPropertyNumber(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(m_object->GetPropertyNumber(PIDXPtr_ErrorLevel), PTR_EL_NONE);

    m_sim.SetMuted(false);
    EXPECT_EQ(Print(u"abc\n"), OPOS_SUCCESS);
    // Synchronous output raises no event, failed or not.
    EXPECT_TRUE(m_events->Entries().empty());
}

// A printer that does not answer: the health tests report the communication error, in
// CheckHealthText and in the dialog.
TEST_F(PrinterObject, HealthTestsWithoutReplyReportTheCommunicationError) {
    OpenObject(RecordingEvents(m_events));
    m_object->SetStatusReplyLimit(200);
    m_sim.SetMuted(true);
    EXPECT_EQ(m_object->CheckHealth(OPOS_CH_EXTERNAL), OPOS_E_TIMEOUT);
    EXPECT_EQ(m_object->GetPropertyString(PIDX_CheckHealthText),
              u"Health Check: Communication error with code 112");

    CScriptedDialogBackend backend;
    CScopedDialogBackend installed(&backend);
    backend.Expect(IDD_CHKHEALTH_PRINTER, [](CDialogDriver& user) {
        EXPECT_TRUE(user.Click(IDC_PTR_GET_STATUS));
        EXPECT_EQ(user.Text(IDC_PTR_COMM_STATUS), u"Off-line or result failed with code 112");
        EXPECT_EQ(user.Text(IDC_PTR_COVER_STATUS), u"N.A");
        EXPECT_EQ(user.Text(IDC_PTR_PAPER_STATUS), u"N.A");
        EXPECT_TRUE(user.Click(IDOK));
    });
    EXPECT_EQ(m_object->CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
    EXPECT_EQ(backend.PendingScripts(), 0u);
    m_sim.SetMuted(false);
}

TEST_F(PrinterObject, CloseReturnsWhileAnEventHandlerHoldsItsCall) {
    auto entered = std::make_shared<Gate>();
    auto release = std::make_shared<Gate>();
    auto left = std::make_shared<Gate>();
    auto events = std::make_shared<opos::Events>();
    events->OutputCompleteEvent = [entered, release, left](opos::Long) {
        entered->Open();
        release->Wait();
        left->Open();
    };
    OpenObject(events);
    m_object->SetPropertyNumber(PIDXPtr_AsyncMode, TRUE);
    ASSERT_EQ(Print(u"abc\n"), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntil([&] { return entered->IsOpen(); }));

    EXPECT_EQ(m_object->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(m_object->GetPropertyNumber(PIDX_State), OPOS_S_CLOSED);
    // The close came back while the handler still ran; it may finish now.
    EXPECT_FALSE(left->IsOpen());
    release->Open();
    EXPECT_TRUE(left->Wait());
}

}  // namespace
}  // namespace qlpos::test
