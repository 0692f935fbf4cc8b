#include "service/drawer/cash_drawer_so.h"

#include <string>

#include "platform/trace/trace.h"
#include "service/drawer/chk_health_cd_dlg.h"
#include "service/foundation/device_entry.h"

CCashDrawerSO::CCashDrawerSO()
    : CServiceObjectBase(kCashDrawerVersion,
                         u"Quorel Systems OPOS CashDrawer Service Object for QL receipt printers",
                         u"QLStdCD") {
    m_deviceDescription = u"Standard Cash Drawer";
}

CCashDrawerSO::~CCashDrawerSO() {
    if (m_portUse.Held() || Sink())
        CloseService();
}

LONG CCashDrawerSO::COFreezeEvents(VARIANT_BOOL Freeze) {
    m_freezeEvents = FreezeRequested(Freeze);
    if (auto sink = Sink())
        sink->SetFrozen(m_freezeEvents);
    return OPOS_SUCCESS;
}

std::shared_ptr<EventSink> CCashDrawerSO::Sink() const {
    CLock lock(m_sinkLock);
    return m_eventSink;
}

void CCashDrawerSO::QueuePowerEvent(LONG data) {
    auto sink = Sink();
    if (m_deviceEnabled && sink)
        sink->QueueEvent(EventRecord::StatusUpdate(data));
}

LONG CCashDrawerSO::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch) {
    CRegKey entry;
    if (const LONG rc = OpenDeviceEntry(DeviceClass, DeviceName, &entry); rc != OPOS_SUCCESS) {
        return rc;
    }
    ResetCommonProperties();
    m_state = OPOS_S_CLOSED;
    m_connPrinter = ReadRegString(entry.Get(), u"ConnPrinter");
    m_pinNo = ReadRegDword(entry.Get(), u"PinNo", kDefaultPinNo);
    m_pulseOnTime = ReadRegDword(entry.Get(), u"PulseOnTime", kDefaultPulseTime);
    m_pulseOffTime = ReadRegDword(entry.Get(), u"PulseOffTime", kDefaultPulseTime);
    entry.Close();

    m_power.SetCapability(ReadConnPrinterPowerReporting(m_connPrinter));

    const LONG rc = m_portUse.AcquireThroughPrinter(m_connPrinter);
    if (rc != OPOS_SUCCESS)
        return SetResult(rc);
    if (CPort* port = m_portUse.Port())
        port->AddLinkObserver(this);
    // An open that repeats keeps the sink (and its thread) it already has.
    if (!Sink() && m_power.Capability() != OPOS_PR_NONE) {
        auto sink = CreateEventSink(pDispatch, nullptr, nullptr);
        if (sink)
            sink->StartDelivery();
        CLock lock(m_sinkLock);
        m_eventSink = std::move(sink);
    }
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

void CCashDrawerSO::OnReleased() {
    if (auto sink = Sink())
        sink->DiscardEvents();
}

void CCashDrawerSO::OnClosed() {
    if (const auto sink = Sink()) {
        // Bounded: a handler that holds its call open past the limit is left to finish alone.
        sink->StopDelivery();
        CLock lock(m_sinkLock);
        m_eventSink.reset();
    }
}

void CCashDrawerSO::LeavePort() {
    if (CPort* port = m_portUse.Port())
        port->RemoveLinkObserver(this);
    m_portUse.Release();
}

bool CCashDrawerSO::TryClaimPort(DWORD connectLimitMs) {
    CPort* port = m_portUse.Port();
    if (!port)
        return false;
    port->SetConnectLimit(connectLimitMs);
    return port->Open();
}

void CCashDrawerSO::ReturnPortOpen() {
    // Closes only the open taken by the claim. KickDrawer looks at the port's open count, so a
    // kick can still work afterwards if another user has the port open.
    if (CPort* port = m_portUse.Port())
        port->Close();
}

LONG CCashDrawerSO::OpenDrawer() {
    // Neither claim nor enable is asked for: the kick needs only an open connection, whoever
    // opened it. A kick the port did not take whole is a failure, not an opened drawer.
    const LONG rc = KickDrawer(m_portUse.Port(), Pulse());
    qlpos::trace::LineOf("drawer", [&] {
        return TraceName() + ": OpenDrawer, pin " + std::to_string(m_pinNo == 0 ? 2 : 5) + ": " +
               std::to_string(rc);
    });
    return SetResult(rc);
}

LONG CCashDrawerSO::RunCheckHealthDialog() {
    CChkHealthCDDlg dialog(Pulse(), m_portUse.Port());
    dialog.SetServiceInfo(m_deviceDescription, m_serviceObjectDescription, m_serviceObjectVersion);
    dialog.m_connPrinterText = u"Connected Printer : " + m_connPrinter;
    if (dialog.DoModal() == -1) {
        // Nobody saw a dialog: nothing was checked.
        m_checkHealthText = kCheckHealthNoDialogText;
        return OPOS_E_FAILURE;
    }
    // Success means only that the dialog was shown and closed; the outcome of a kick made in it is
    // not carried back.
    return OPOS_SUCCESS;
}

LONG CCashDrawerSO::CheckHealth(LONG Level) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    switch (Level) {
        case OPOS_CH_INTERNAL:
            return SetResult(OPOS_SUCCESS);
        case OPOS_CH_EXTERNAL: {
            // The external check is a real kick, so the drawer opens. On failure the text ends
            // with the decimal number of KickDrawer's code.
            const LONG rc = OpenDrawer();
            m_checkHealthText = rc == OPOS_SUCCESS
                                    ? WString(u"Health Check: Complete Successfully")
                                    : u"Health Check: Communication error with code " +
                                          Utf8ToWide(std::to_string(rc));
            return SetResult(rc);
        }
        case OPOS_CH_INTERACTIVE:
            return SetResult(RunCheckHealthDialog());
        default:
            m_checkHealthText = u"Health Check: Not Supported Level";
            return SetResult(OPOS_E_ILLEGAL);
    }
}

LONG CCashDrawerSO::GetPropertyNumber(LONG PropIndex) {
    LONG value = 0;
    // Common properties are answered by the base; only an index it does not know reaches the
    // switch.
    if (GetCommonNumber(PropIndex, &value))
        return value;
    switch (PropIndex) {
        case PIDXCash_DrawerOpened:
            return m_drawerOpened;
        case PIDXCash_CapStatus:
            return m_capStatus;
        case PIDXCash_CapStatusMultiDrawerDetect:
            return m_capStatusMultiDrawerDetect;
        default:
            // An unknown index reads as 0, which the caller cannot tell from a property whose
            // value is 0.
            return 0;
    }
}

WString CCashDrawerSO::GetPropertyString(LONG PropIndex) {
    WString value;
    if (GetCommonString(PropIndex, &value))
        return value;
    return u"[Error]";
}

void CCashDrawerSO::SetPropertyNumber(LONG PropIndex, LONG Number) {
    if (!BeginSetPropertyNumber(PropIndex))
        return;
    switch (PropIndex) {
        case PIDX_DeviceEnabled:
            if (!m_claimed) {
                SetResult(OPOS_E_NOTCLAIMED);
            } else {
                const bool enabling = Number != 0 && !m_deviceEnabled;
                m_deviceEnabled = Number != 0;
                if (enabling) {
                    const CPort* port = m_portUse.Port();
                    m_power.Enabled(port && port->LinkUp());
                }
            }
            return;
        case PIDX_FreezeEvents:
            m_freezeEvents = Number != 0;
            return;
        case PIDX_PowerNotify:
            SetPowerNotify(Number);
            return;
        default:
            SetResult(OPOS_E_ILLEGAL);
            return;
    }
}

void CCashDrawerSO::SetPropertyString(LONG, BSTR) {
    // No string property can be set here. When AccessCheck fails, its failure is not replaced by
    // OPOS_E_ILLEGAL.
    if (AccessCheck() == OPOS_SUCCESS)
        SetResult(OPOS_E_ILLEGAL);
}
