// CCashDrawerSO: the OPOS CashDrawer service object. The drawer hangs on the kick connector
// of a receipt printer and is opened by a pulse command sent through that printer's
// connection; it reports no drawer status and fires no events.
#pragma once

#include "service/drawer/drawer_pulse.h"
#include "service/foundation/service_object_base.h"
#include "service/ports/shared_port.h"

// All methods are called on the application's thread. The object holds an open of the shared
// port only while claimed; OpenDrawer kicks through any open of it, also the printer's.
class CCashDrawerSO : public CServiceObjectBase<ICashDrawerSO> {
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

    // Lifecycle steps: the drawer only sends, so a claim opens the connection without a
    // reader of its own.
    bool TryClaimPort(DWORD connectLimitMs) override;
    void ReturnPortOpen() override;
    void LeavePort() override { m_portUse.Release(); }

    DrawerPulse Pulse() const { return {m_pinNo, m_pulseOnTime, m_pulseOffTime}; }
    // The interactive check health: dialog 5011, modal on the calling thread; OPOS_E_FAILURE
    // when no dialog can be shown.
    LONG RunCheckHealthDialog();
};
