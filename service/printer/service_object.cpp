#include "service/printer/service_object.h"

#include "service/foundation/hidden_window.h"
#include "service/printer/output/reply_limit.h"

namespace {

constexpr const OLECHAR* kWindowClass = u"ServiceObjectWnd";

}  // namespace

ServiceObject::ServiceObject()
    : CServiceObjectBase(
          kPrinterVersion,
          u"Quorel Systems OPOS POSPrinter Service Object for QL thermal receipt printer", u"") {}

ServiceObject::~ServiceObject() {
    // A control object that lets go without CloseService must not leave the window routing
    // to freed memory, the port counting an open nobody will return or a delivery thread
    // calling a control object that is gone.
    if (m_window || m_portUse.Held() || Sink())
        CloseService();
}

LRESULT ServiceObject::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* client = static_cast<IPortPrinterClient*>(ServiceWindowObject(window, message, lParam));
    if (client) {
        auto* self = static_cast<ServiceObject*>(client);
        switch (message) {
            case WM_PORT_DATA:
                self->OnPortData();
                return 0;
            case WM_ERROR_RESPONSE:
                self->OnErrorResponse(static_cast<LONG>(wParam));
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LONG ServiceObject::COFreezeEvents(VARIANT_BOOL Freeze) {
    SetFrozen(FreezeRequested(Freeze));
    return OPOS_SUCCESS;
}

void ServiceObject::SetFrozen(bool frozen) {
    m_freezeEvents = frozen;
    if (const auto sink = Sink())
        sink->SetFrozen(frozen);
}

void ServiceObject::QueueStatusUpdate(LONG data) {
    if (const auto sink = Sink())
        sink->QueueEvent(EventRecord::StatusUpdate(data));
}

LONG ServiceObject::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch) {
    if (!m_window) {
        m_window =
            CreateServiceWindow(kWindowClass, &WindowProc, static_cast<IPortPrinterClient*>(this));
        if (!m_window)
            return SetResult(OPOS_E_FAILURE);
        m_outputWindow = m_window;
    }
    CRegKey entry;
    if (const LONG rc = OpenDeviceEntry(DeviceClass, DeviceName, &entry); rc != OPOS_SUCCESS) {
        return rc;
    }
    ResetCommonProperties();
    LoadModelFile(ReadRegString(entry.Get(), u"IniPath").c_str());
    ResetOutput();
    m_bluetooth = false;
    DeviceConnection own;
    m_linkBytesPerSecond =
        ReadDeviceConnection(entry.Get(), &own) == OPOS_SUCCESS && own.kind == CONNECTION_SERIAL
            ? SerialBytesPerSecond(own.baudRate)
            : 0;
    const LONG rc = m_portUse.Acquire([this, &entry](DeviceConnection* connection) {
        return ReadOwnConnection(entry.Get(), connection);
    });
    if (rc != OPOS_SUCCESS)
        return SetResult(rc);
    if (CPort* port = m_portUse.Port())
        port->AddLinkObserver(this);

    // An open that repeats keeps the sink (and its thread) it already has.
    if (!Sink()) {
        auto sink = CreateEventSink(pDispatch, m_window);
        if (sink)
            sink->StartDelivery();
        CLock lock(m_sinkLock);
        m_eventSink = std::move(sink);
    }
    // Milliseconds between status queries while enabled and idle; without the value the status
    // is asked for only with output.
    m_statusPollMs = ReadRegDword(entry.Get(), u"StatusPollTime", 0);
    // A printer's entry may keep its stored images in a folder of their own instead of the
    // application user's state folder.
    m_storedImages.SetFolder(WideToUtf8(ReadRegString(entry.Get(), u"ImageFolder")));
    m_storedImages.LoadAll();
    if (m_state != OPOS_S_IDLE) {
        if (m_asyncMode && m_flagWhenIdle) {
            QueueStatusUpdate(PTR_SUE_IDLE);
            m_flagWhenIdle = false;
        }
        if (m_state == OPOS_S_ERROR)
            SetOutputError(PTR_EL_NONE, u"");
        m_state = OPOS_S_IDLE;
    }
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::ReadOwnConnection(HKEY entry, DeviceConnection* connection) {
    const LONG rc = ReadDeviceConnection(entry, connection);
    if (rc == OPOS_SUCCESS && connection->kind == CONNECTION_SERIAL)
        m_bluetooth = ReadRegDword(entry, u"Bluetooth", 0) != 0;
    return rc;
}

LONG ServiceObject::PrepareClaim() {
    if (m_asyncMode && !StartOutputThread())
        return OPOS_E_ILLEGAL;
    return OPOS_SUCCESS;
}

// A claim against a printer that does not answer waits for the connection no longer than for
// a status reply.
static_assert(CPort::kConnectLimitMs <= COutputEngine::kStatusReplyLimitMs);

bool ServiceObject::TryClaimPort(DWORD connectLimitMs) {
    CPort* port = m_portUse.Port();
    if (!port)
        return false;
    port->SetConnectLimit(connectLimitMs);
    return port->Attach(m_window, PORT_CLIENT_PRINTER);
}

void ServiceObject::GiveUpClaim() {
    // Attach keeps the window of a failed attempt; this object is not the port's client.
    if (CPort* port = m_portUse.Port())
        port->DetachPrinterWindow(m_window);
    if (m_asyncMode)
        StopOutputThread();
}

void ServiceObject::SetDeviceEnabled(LONG number) {
    if (!m_claimed) {
        SetResult(OPOS_E_NOTCLAIMED);
        return;
    }
    const bool enabling = number != 0 && !m_deviceEnabled;
    m_deviceEnabled = number != 0;
    // Enabling again sends the settings again: the printer may have been reset meanwhile.
    if (number != 0) {
        SelectCodeTable();
        SelectFont();
        SendLineSpacing();
        // Before the first idle query, which may find the printer silent.
        if (enabling)
            m_power.Enabled(PortLinkUp());
        // Not polling only costs the live status; the device works without it.
        (void)m_idlePoller.Start(m_statusPollMs);
    } else {
        m_idlePoller.Stop();
        if (CPort* port = m_portUse.Port())
            port->ForgetSettings();
    }
}

bool ServiceObject::PortLinkUp() const {
    const CPort* port = m_portUse.Port();
    return port && port->LinkUp();
}

void ServiceObject::QueuePowerEvent(LONG data) {
    if (m_deviceEnabled)
        QueueEvent(EventRecord::StatusUpdate(data));
}

LONG ServiceObject::OnRelease() {
    m_deviceEnabled = false;
    m_idlePoller.Stop();
    if (CPort* port = m_portUse.Port())
        port->ForgetSettings();
    if (m_asyncMode)
        StopOutputThread();
    return OPOS_SUCCESS;
}

void ServiceObject::ReturnPortOpen() {
    // A Bluetooth link the output thread gave up on has been detached and closed already;
    // closing it again would take another object's open.
    if (m_engine.TakePrinterDetached())
        return;
    if (CPort* port = m_portUse.Port()) {
        port->DetachPrinterWindow(m_window);
        port->Close();
    }
}

void ServiceObject::OnReleased() {
    if (const auto sink = Sink())
        sink->DiscardEvents();
}

void ServiceObject::OnClose() {
    DestroyServiceWindow(m_window, kWindowClass);
}

void ServiceObject::OnClosed() {
    // Only a claim starts the thread and a release stops it; this is for a thread that is
    // somehow left, so that nothing of the object's output outlives the close.
    m_idlePoller.Stop();
    if (m_engine.OutputThreadRunning())
        StopOutputThread();
    if (const auto sink = Sink()) {
        // Bounded: a handler that holds its call open past the limit is left to finish alone.
        sink->StopDelivery();
        CLock lock(m_sinkLock);
        m_eventSink.reset();
    }
    if (CPort* port = m_portUse.Port())
        port->DetachPrinterWindow(m_window);
    m_window = nullptr;
    m_outputWindow = nullptr;
}

void ServiceObject::LeavePort() {
    if (CPort* port = m_portUse.Port())
        port->RemoveLinkObserver(this);
    m_portUse.Release();
    m_storedImages.Clear();
}

LONG ServiceObject::NotYetSupported() {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    return SetResult(OPOS_E_ILLEGAL);
}

LONG ServiceObject::ClearOutput() {
    const bool sideways = SidewaysInEffect();
    const LONG rc = m_engine.ClearOutput();
    // Sideways printing ends here as well: the width it may have widened goes back.
    if (rc == OPOS_SUCCESS && sideways)
        EndSidewaysWidths();
    return rc;
}
