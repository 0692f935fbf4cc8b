// What every service object of the library keeps and does the same way: the common
// bookkeeping behind the common OPOS properties, the ResultCode rule (a method stores its
// result before returning it), the access check that guards device operations, the stubs,
// and the lifecycle of a claim (ClaimDevice with its retry plan, ReleaseDevice, CloseService),
// of which each object supplies only its own steps. A service object derives from
// CServiceObjectBase<its interface>.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/opos/opos.h"
#include "platform/registry/registry.h"
#include "service/foundation/automation_object.h"
#include "service/foundation/power_reporting.h"

// Version numbers are major * 1000000 + minor * 1000 + build.
constexpr LONG kPrinterVersion = 1013011;
constexpr LONG kCashDrawerVersion = 1013001;
constexpr LONG kMsrVersion = 1013002;

// CheckHealthText of an interactive check health whose dialog cannot be shown (no display):
// nothing was checked, and the call fails.
inline constexpr WStringView kCheckHealthNoDialogText =
    u"Health Check: The check health dialog cannot be shown";

// "%d.%d.%d" of a version number.
WString FormatVersion(LONG version);

// The device entry key of a device: "Software\OLEforRetail\ServiceOPOS\<class>\<name>".
WString DeviceEntryPath(WStringView deviceClass, WStringView deviceName);

class COposCommonState {
  public:
    // Stores the result of the method in ResultCode and returns it.
    LONG SetResult(LONG resultCode) {
        m_resultCode.store(resultCode);
        return resultCode;
    }
    // Stores an extended failure: ResultCode OPOS_E_EXTENDED with its ResultCodeExtended.
    LONG SetExtendedResult(LONG extended) {
        m_resultCodeExtended.store(extended);
        return SetResult(OPOS_E_EXTENDED);
    }
    // Not claimed: OPOS_E_NOTCLAIMED; claimed but disabled: OPOS_E_DISABLED; else
    // OPOS_SUCCESS. The result is stored in ResultCode.
    LONG AccessCheck() {
        if (!m_claimed.load())
            return SetResult(OPOS_E_NOTCLAIMED);
        if (!m_deviceEnabled.load())
            return SetResult(OPOS_E_DISABLED);
        return SetResult(OPOS_SUCCESS);
    }

    // The start of a numeric property setter: the DeviceEnabled and PowerNotify setters check
    // the device's state themselves, every other one needs a claimed, enabled device. Stores
    // OPOS_SUCCESS or the refusal in ResultCode; FALSE when refused.
    bool BeginSetPropertyNumber(LONG index) {
        if (index == PIDX_DeviceEnabled || index == PIDX_PowerNotify) {
            SetResult(OPOS_SUCCESS);
            return true;
        }
        return AccessCheck() == OPOS_SUCCESS;
    }

    // Values after a successful OpenService.
    void ResetCommonProperties();

    // Opens the device entry HKLM\Software\OLEforRetail\ServiceOPOS\<class>\<name> for reading:
    // OPOS_SUCCESS, or OPOS_E_NOEXIST stored in ResultCode. An entry whose DWORD value Trace is
    // 1 switches the process's trace on; the trace names the device "<class>\<name>" from then.
    LONG OpenDeviceEntry(BSTR deviceClass, BSTR deviceName, CRegKey* entry);
    // The device as the trace names it ("POSPrinter\QL-80"); any thread.
    std::string TraceName() const;

    // The PowerNotify setter: refused while enabled; OPOS_PN_ENABLED only with power
    // reporting; OPOS_PN_DISABLED always; other values refused (OPOS_E_ILLEGAL).
    void SetPowerNotify(LONG number);
    // What the object learns of its printer's power (power_reporting.h); any thread.
    void PowerLinkChanged(bool up) { m_power.LinkChanged(up); }
    // TRUE while PowerNotify is enabled: the power events are the object's own.
    bool PowerPrinterAnswered(bool answered) { return m_power.PrinterAnswered(answered); }
    // The BinaryConversion setter: 0, 1 or 2 (compared as unsigned), else OPOS_E_ILLEGAL.
    void SetBinaryConversion(LONG number);

    // The common numeric and string properties; FALSE for an index that is not common.
    bool GetCommonNumber(LONG index, LONG* value) const;
    bool GetCommonString(LONG index, WString* value) const;

    // 1 and -1 (as a 16-bit value) freeze; everything else thaws.
    static bool FreezeRequested(VARIANT_BOOL freeze) { return freeze == 1 || freeze == -1; }

  protected:
    virtual ~COposCommonState() = default;

    // The shared lifecycle, on the application's thread.
    // ClaimDevice: an object already claimed succeeds at once; a Timeout the retry plan
    // refuses is OPOS_E_ILLEGAL; PrepareClaim may refuse with its code; then TryClaimPort runs
    // by the plan until it succeeds (Claimed) or the plan is spent (GiveUpClaim,
    // OPOS_E_TIMEOUT).
    LONG ClaimSequence(LONG timeout);
    // ReleaseDevice: OnRelease, then ReturnPortOpen when claimed (only a claim holds an open
    // of the shared port, so a release without one never lowers another object's open), then
    // OnReleased; Claimed is cleared and OnRelease's result is the call's.
    LONG ReleaseSequence();
    // CloseService: OnClose, DeviceEnabled cleared, ReleaseDevice when claimed, OnClosed,
    // LeavePort; State closed and OPOS_SUCCESS.
    LONG CloseSequence();

    // The steps of each object.
    virtual LONG PrepareClaim() { return OPOS_SUCCESS; }
    // One attempt at the port: Attach with the object's window, or Open, waiting at most
    // connectLimitMs for the connection to be made. TRUE when it held.
    virtual bool TryClaimPort(DWORD connectLimitMs) = 0;
    // After the last failed attempt: forget what the attempts left at the port.
    virtual void GiveUpClaim() {}
    // Before the open of the port is returned: disable and stop the object's work. Returns
    // the release's result.
    virtual LONG OnRelease() {
        m_deviceEnabled = false;
        return OPOS_SUCCESS;
    }
    // Claimed objects only: detach from the port and Close it.
    virtual void ReturnPortOpen() = 0;
    // After the port: drop queued events.
    virtual void OnReleased() {}
    // The first step of a close (the hidden window goes first).
    virtual void OnClose() {}
    // After the release: stop the object's threads and let go of the port's registrations.
    virtual void OnClosed() {}
    // Gives the object's use of the shared port back (the last use deletes a closed port).
    virtual void LeavePort() = 0;
    // Queues a power StatusUpdateEvent (CPowerReporting's raise: it must only queue). An
    // object without an event sink reports none.
    virtual void QueuePowerEvent(LONG data) { (void)data; }

    COposCommonState(LONG version, WString description, WString deviceName)
        : m_serviceObjectVersion(version),
          m_serviceObjectDescription(std::move(description)),
          m_deviceDescription(deviceName),
          m_deviceName(std::move(deviceName)) {}

    // Shared without a lock. Read by worker threads (output, delivery, reader) as well as the
    // application thread; who writes each:
    // the application thread (ClaimDevice, ReleaseDevice, CloseService).
    std::atomic<bool> m_claimed{false};
    // The application thread (the setter, releasing), and the MSR's card path once a card is
    // read (AutoDisable, a failed read); CPowerReporting reads it on the port's threads.
    std::atomic<bool> m_deviceEnabled{false};
    // The application thread (FreezeEvents).
    std::atomic<bool> m_freezeEvents{false};
    // The application thread, and the printer's output engine on the output and reader
    // threads (IOutputHost::SetState).
    std::atomic<LONG> m_state{OPOS_S_CLOSED};
    // The application thread (every dispatch method), and the printer's output engine when an
    // asynchronous job ends (IOutputHost::SetResultCode, SetResultCodeExtended).
    std::atomic<LONG> m_resultCode{OPOS_SUCCESS};
    std::atomic<LONG> m_resultCodeExtended{OPOS_SUCCESS};
    // Set by OpenDeviceEntry, read by the trace lines of every thread.
    mutable std::mutex m_traceNameLock;
    std::string m_traceName;  // guarded by m_traceNameLock
    // PowerNotify, PowerState and CapPowerReporting; after m_deviceEnabled, which it reads.
    CPowerReporting m_power{m_deviceEnabled, [this](LONG data) { QueuePowerEvent(data); }};

    // Application thread only.
    const LONG m_serviceObjectVersion;
    const WString m_serviceObjectDescription;
    WString m_deviceDescription;
    WString m_deviceName;
    WString m_checkHealthText;
    LONG m_binaryConversion = 0;
    // Statistics and firmware handling are not offered by any object of this library.
    static constexpr bool m_capStatisticsReporting = false;
    static constexpr bool m_capUpdateStatistics = false;
    static constexpr bool m_capCompareFirmwareVersion = false;
    static constexpr bool m_capUpdateFirmware = false;
};

template <class I>
class CServiceObjectBase : public CAutomationObject<I>, public COposCommonState {
  public:
    using COposCommonState::COposCommonState;

    LONG ClaimDevice(LONG Timeout) override { return ClaimSequence(Timeout); }
    LONG ReleaseDevice() override { return ReleaseSequence(); }
    LONG CloseService() override { return CloseSequence(); }

    // Stubs: OPOS_E_ILLEGAL in ResultCode; no argument is read, nothing is written back.
    LONG DirectIO(LONG, LONG*, BSTR*) override { return SetResult(OPOS_E_ILLEGAL); }

    // The statistics and firmware methods test their capability, which is never offered.
    LONG ResetStatistics(BSTR) override {
        return SetResult(m_capStatisticsReporting && m_capUpdateStatistics ? OPOS_SUCCESS
                                                                           : OPOS_E_ILLEGAL);
    }
    LONG RetrieveStatistics(BSTR*) override {
        return SetResult(m_capStatisticsReporting ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
    }
    LONG UpdateStatistics(BSTR) override {
        return SetResult(m_capStatisticsReporting && m_capUpdateStatistics ? OPOS_SUCCESS
                                                                           : OPOS_E_ILLEGAL);
    }
    LONG CompareFirmwareVersion(BSTR, LONG*) override {
        return SetResult(m_capCompareFirmwareVersion ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
    }
    LONG UpdateFirmware(BSTR) override {
        return SetResult(m_capUpdateFirmware ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
    }
};
