#include "service/msr/msr_so.h"

#include "service/foundation/device_entry.h"
#include "service/foundation/hidden_window.h"
#include "service/msr/card_reply.h"
#include "service/msr/chk_health_msr_dlg.h"

namespace {

constexpr const OLECHAR* kWindowClass = u"MsrSOWnd";
constexpr DWORD kDefaultWaitTime = 100;
// DeviceTrack of a two-track reader; any other value (or none) means three tracks.
constexpr DWORD kTwoTrackDeviceTrack = 1;

}  // namespace

CMsrSO::CMsrSO()
    : CServiceObjectBase(kMsrVersion,
                         u"Quorel Systems OPOS MSR Service Object for QL receipt printers",
                         u"QLP MSR") {
    m_deviceDescription = u"Quorel Systems Printer MSR";
}

CMsrSO::~CMsrSO() {
    // A control object that lets go without CloseService must not leave the window routing
    // to freed memory, the port counting an open nobody will return or a delivery thread
    // calling a control object that is gone.
    if (m_window || m_portUse.Held() || Sink())
        CloseService();
}

LRESULT CMsrSO::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* self = static_cast<CMsrSO*>(ServiceWindowObject(window, message, lParam))) {
        switch (message) {
            case WM_PORT_DATA:
                self->OnPortData();
                return 0;
            case WM_ERROR_RESPONSE:
                self->OnErrorResponse(static_cast<LONG>(wParam));
                return 0;
            case WM_MSR_LINK_BACK:
                self->OnLinkBack();
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::shared_ptr<EventSink> CMsrSO::Sink() const {
    CLock lock(m_sinkLock);
    return m_eventSink;
}

LONG CMsrSO::COFreezeEvents(VARIANT_BOOL Freeze) {
    m_freezeEvents = FreezeRequested(Freeze);
    if (auto sink = Sink())
        sink->SetFrozen(m_freezeEvents);
    return OPOS_SUCCESS;
}

LONG CMsrSO::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch) {
    if (!m_window) {
        m_window = CreateServiceWindow(kWindowClass, &WindowProc, this);
        if (!m_window)
            return SetResult(OPOS_E_FAILURE);
    }
    CRegKey entry;
    if (const LONG rc = OpenDeviceEntry(DeviceClass, DeviceName, &entry); rc != OPOS_SUCCESS) {
        return rc;
    }
    ResetMsrProperties();
    m_readerType = ReadRegDword(entry.Get(), u"DeviceTrack", 0) == kTwoTrackDeviceTrack
                       ? kTwoTrackReader
                       : kThreeTrackReader;
    m_waitTime = ReadRegDword(entry.Get(), u"WaitTime", kDefaultWaitTime);
    m_connPrinter = ReadRegString(entry.Get(), u"ConnPrinter");
    entry.Close();

    m_power.SetCapability(ReadConnPrinterPowerReporting(m_connPrinter));

    const LONG rc = m_portUse.AcquireThroughPrinter(m_connPrinter);
    if (rc != OPOS_SUCCESS)
        return SetResult(rc);
    if (CPort* port = m_portUse.Port())
        port->AddLinkObserver(this);
    // An open that repeats keeps the sink (and its thread) it already has.
    if (!Sink()) {
        auto sink = CreateEventSink(pDispatch, m_window, this);
        if (sink)
            sink->StartDelivery();
        CLock lock(m_sinkLock);
        m_eventSink = std::move(sink);
    }
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

void CMsrSO::ResetMsrProperties() {
    ResetCommonProperties();
    m_dataEventEnabled = false;
    m_autoDisable = false;
    m_dataCount = 0;
    m_decodeData = 1;
    m_parseDecodeData = 1;
    m_tracksToRead = 7;
    m_errorReportingType = MSR_ERT_CARD;
    m_dataEncryptionAlgorithm = MSR_DE_NONE;
    m_writeCardType = u"BANK";
    m_checkHealthText.clear();
    ClearCardProperties();
}

bool CMsrSO::TryClaimPort(DWORD connectLimitMs) {
    // Attached as the card reader, so that the port's reader runs and card replies reach
    // this object's window.
    CPort* port = m_portUse.Port();
    if (!port)
        return false;
    port->SetConnectLimit(connectLimitMs);
    if (!port->Attach(m_window, PORT_CLIENT_MSR))
        return false;
    m_linkWatch.Watch(port, m_window);
    return true;
}

void CMsrSO::GiveUpClaim() {
    m_linkWatch.Stop();
    if (CPort* port = m_portUse.Port())
        port->DetachMsrWindow(m_window);
}

LONG CMsrSO::OnRelease() {
    if (m_deviceEnabled)
        SetDeviceEnabled(0);
    return ClearInput();
}

void CMsrSO::ReturnPortOpen() {
    m_linkWatch.Stop();
    if (CPort* port = m_portUse.Port()) {
        port->DetachMsrWindow(m_window);
        port->Close();
    }
}

void CMsrSO::LeavePort() {
    if (CPort* port = m_portUse.Port())
        port->RemoveLinkObserver(this);
    m_portUse.Release();
}

void CMsrSO::QueuePowerEvent(LONG data) {
    auto sink = Sink();
    if (m_deviceEnabled && sink)
        sink->QueueEvent(EventRecord::StatusUpdate(data));
}

void CMsrSO::OnReleased() {
    if (auto sink = Sink())
        sink->DiscardEvents();
}

void CMsrSO::OnClose() {
    DestroyServiceWindow(m_window, kWindowClass);
    if (m_deviceEnabled)
        SetDeviceEnabled(0);
}

void CMsrSO::OnClosed() {
    m_linkWatch.Stop();
    if (const auto sink = Sink()) {
        // Bounded: a handler that holds its call open past the limit is left to finish alone.
        sink->StopDelivery();
        CLock lock(m_sinkLock);
        m_eventSink.reset();
    }
    if (CPort* port = m_portUse.Port())
        port->DetachMsrWindow(m_window);
    m_window = nullptr;
    ClearCardProperties();
}

LONG CMsrSO::CheckHealth(LONG Level) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    switch (Level) {
        case OPOS_CH_INTERNAL:
        case OPOS_CH_EXTERNAL:
            // The reader has no test of its own to run.
            return SetResult(OPOS_SUCCESS);
        case OPOS_CH_INTERACTIVE:
            return SetResult(RunCheckHealthDialog() ? OPOS_SUCCESS : OPOS_E_FAILURE);
        default:
            m_checkHealthText = u"Health Check: Not Supported Level";
            return SetResult(OPOS_E_ILLEGAL);
    }
}

bool CMsrSO::RunCheckHealthDialog() {
    const LONG errorReportingType = m_errorReportingType.load();
    SetDataEventEnabled(true);
    m_errorReportingType = MSR_ERT_TRACK;

    CChkHealthMsrDlg dialog(
        [this] {
            return std::array<WString, 3>{GetPropertyString(PIDXMsr_Track1Data),
                                          GetPropertyString(PIDXMsr_Track2Data),
                                          GetPropertyString(PIDXMsr_Track3Data)};
        },
        [this] {
            ClearCardProperties();
            SetDataEventEnabled(true);
            if (!m_deviceEnabled)
                m_deviceEnabled = true;
            SendReadModeCommand();
        });
    dialog.SetServiceInfo(m_deviceDescription, m_serviceObjectDescription, m_serviceObjectVersion);
    const INT_PTR shown = dialog.DoModal();

    m_errorReportingType = errorReportingType;
    if (shown == -1) {
        // Nobody saw a dialog: nothing was checked.
        m_checkHealthText = kCheckHealthNoDialogText;
        return false;
    }
    return true;
}
