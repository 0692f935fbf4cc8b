// CCashDrawerSO: the OPOS CashDrawer service object. The drawer hangs on the kick connector
// of a receipt printer and is opened by a pulse command sent through that printer's
// connection; it reports no drawer status. Its one kind of event is power reporting, when
// its printer's model has it: the drawer is there while its printer is.
#pragma once

#include <memory>

#include "platform/sync/mutex.h"
#include "service/drawer/drawer_pulse.h"
#include "service/foundation/event_sink.h"
#include "service/foundation/service_object_base.h"
#include "service/ports/shared_port.h"

// All methods are called on the application's thread; the port tells of its link on its own
// threads (LinkChanged). The object holds an open of the shared port only while claimed;
// OpenDrawer kicks through any open of it, also the printer's.
class CCashDrawerSO : public CServiceObjectBase<ICashDrawerSO>, private IPortLinkObserver {
  public:
    CCashDrawerSO();
    ~CCashDrawerSO() override;

    LONG COFreezeEvents(VARIANT_BOOL Freeze) override;
    LONG GetPropertyNumber(LONG PropIndex) override;
    void SetPropertyNumber(LONG PropIndex, LONG Number) override;
    WString GetPropertyString(LONG PropIndex) override;
    void SetPropertyString(LONG PropIndex, BSTR String) override;
    LONG OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch) override;
    LONG CheckHealth(LONG Level) override;
    LONG OpenDrawer() override;
    LONG WaitForDrawerClose(LONG, LONG, LONG, LONG) override { return SetResult(OPOS_E_ILLEGAL); }

  private:
    // Values of an entry that lacks them (the setup utility always writes all three): pin 2
    // and the pulse times the setup utility offers first.
    static constexpr DWORD kDefaultPinNo = 0;
    static constexpr DWORD kDefaultPulseTime = 100;

    static constexpr LONG m_drawerOpened = 0;
    static constexpr LONG m_capStatus = 0;
    static constexpr LONG m_capStatusMultiDrawerDetect = 0;

    // From the entry, at OpenService.
    WString m_connPrinter;                    // printer entry whose connection is used
    DWORD m_pinNo = kDefaultPinNo;            // 0: kick pin 2, else pin 5
    DWORD m_pulseOnTime = kDefaultPulseTime;  // milliseconds
    DWORD m_pulseOffTime = kDefaultPulseTime;
    CSharedPortUse m_portUse;
    // Only a drawer whose printer reports power has one (it has nothing else to tell), from
    // OpenService to CloseService; the port's threads read it too (Sink()).
    mutable CMutex m_sinkLock;
    std::shared_ptr<EventSink> m_eventSink GUARDED_BY(m_sinkLock);

    // Lifecycle steps: the drawer only sends, so a claim opens the connection without a
    // reader of its own.
    bool TryClaimPort(DWORD connectLimitMs) override;
    void ReturnPortOpen() override;
    void OnReleased() override;
    void OnClosed() override;
    void LeavePort() override;

    // Power reporting: the port's link as it changes, and the events, queued while enabled.
    void LinkChanged(CPort&, bool up) override { PowerLinkChanged(up); }
    void QueuePowerEvent(LONG data) override;
    std::shared_ptr<EventSink> Sink() const;

    DrawerPulse Pulse() const { return {m_pinNo, m_pulseOnTime, m_pulseOffTime}; }
    // The interactive check health: dialog 5011, modal on the calling thread; OPOS_E_FAILURE
    // when no dialog can be shown.
    LONG RunCheckHealthDialog();
};
