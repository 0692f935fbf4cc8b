/*
 * Keeps the properties the service objects have in common and runs the open, claim, release and
 * close steps around them. OpenDeviceEntry finds the device's registry entry and may switch
 * tracing on; ClaimSequence tries the port by a retry plan; ReleaseSequence and CloseSequence undo
 * that in a fixed order. The sequences call out to steps such as PrepareClaim, TryClaimPort and
 * OnRelease, and m_claimed decides which of them run. Outcomes go through SetResult.
 */
#include "service/foundation/service_object_base.h"

#include <cstdio>

#include "platform/trace/trace.h"
#include "service/foundation/claim_retry.h"
#include "service/foundation/device_entry.h"

// Splits the number into millions, thousands and the rest, without zero padding: 1014001 gives 1,
// 14001 / 1000 = 14 and 1, so "1.14.1".
WString FormatVersion(LONG version) {
    char text[40];
    std::snprintf(text, sizeof text, "%d.%d.%d", version / 1000000, (version % 1000000) / 1000,
                  version % 1000);
    return Utf8ToWide(text);
}

WString DeviceEntryPath(WStringView deviceClass, WStringView deviceName) {
    WString path = u"Software\\OLEforRetail\\ServiceOPOS\\";
    path.append(deviceClass);
    path += u'\\';
    path.append(deviceName);
    return path;
}

void COposCommonState::ResetCommonProperties() {
    m_claimed = false;
    m_deviceEnabled = false;
    m_freezeEvents = false;
    m_power.Reset();
    m_binaryConversion = 0;
}

// Returns false with *value untouched for an index it does not know, so the caller can tell that
// apart from a property that is 0. Reading does not go through SetResult, so asking for ResultCode
// does not disturb it.
bool COposCommonState::GetCommonNumber(LONG index, LONG* value) const {
    switch (index) {
        case PIDX_Claimed:
            *value = m_claimed.load();
            return true;
        case PIDX_DeviceEnabled:
            *value = m_deviceEnabled.load();
            return true;
        case PIDX_FreezeEvents:
            *value = m_freezeEvents.load();
            return true;
        case PIDX_ResultCode:
            *value = m_resultCode.load();
            return true;
        case PIDX_ResultCodeExtended:
            *value = m_resultCodeExtended.load();
            return true;
        case PIDX_ServiceObjectVersion:
            *value = m_serviceObjectVersion;
            return true;
        case PIDX_State:
            *value = m_state.load();
            return true;
        case PIDX_BinaryConversion:
            *value = m_binaryConversion;
            return true;
        case PIDX_PowerNotify:
            *value = m_power.PowerNotify();
            return true;
        case PIDX_PowerState:
            *value = m_power.PowerState();
            return true;
        case PIDX_CapPowerReporting:
            *value = m_power.Capability();
            return true;
        case PIDX_CapStatisticsReporting:
            *value = m_capStatisticsReporting;
            return true;
        case PIDX_CapUpdateStatistics:
            *value = m_capUpdateStatistics;
            return true;
        case PIDX_CapCompareFirmwareVersion:
            *value = m_capCompareFirmwareVersion;
            return true;
        case PIDX_CapUpdateFirmware:
            *value = m_capUpdateFirmware;
            return true;
        default:
            return false;
    }
}

bool COposCommonState::GetCommonString(LONG index, WString* value) const {
    switch (index) {
        case PIDX_CheckHealthText:
            *value = m_checkHealthText;
            return true;
        case PIDX_DeviceDescription:
            *value = m_deviceDescription;
            return true;
        case PIDX_DeviceName:
            *value = m_deviceName;
            return true;
        case PIDX_ServiceObjectDescription:
            *value = m_serviceObjectDescription;
            return true;
        default:
            return false;
    }
}

LONG COposCommonState::OpenDeviceEntry(BSTR deviceClass, BSTR deviceName, CRegKey* entry) {
    const WString path = DeviceEntryPath(BstrView(deviceClass), BstrView(deviceName));
    std::string name = WideToUtf8(BstrView(deviceClass)) + "\\" + WideToUtf8(BstrView(deviceName));
    {
        // The lock covers the assignment alone; the registry access and the trace lines below use
        // the local copy of the name. The name is stored even when the entry turns out to be
        // missing.
        std::lock_guard lock(m_traceNameLock);
        m_traceName = name;
    }
    if (const LONG rc = entry->Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ);
        rc != ERROR_SUCCESS) {
        qlpos::trace::LineOf("device", [&] {
            return name + ": no entry in the registry store " + RegStorePath() + " (error " +
                   std::to_string(rc) + "): OpenService fails with OPOS_E_NOEXIST";
        });
        return SetResult(OPOS_E_NOEXIST);
    }
    const DWORD trace = ReadRegDword(entry->Get(), u"Trace", 0);
    // Values other than 1 leave tracing as it is, so opening this device does not switch off what
    // another one switched on. The switch comes before the next trace line so that the line can
    // already appear.
    if (trace == 1)
        qlpos::trace::SwitchOn();
    qlpos::trace::LineOf("device", [&] {
        return name + ": entry read from the registry store " + RegStorePath() +
               (trace == 1 ? " (Trace 1)" : "");
    });
    // Only the failure above goes through SetResult; on success the result code is left to the
    // caller, and entry stays open for further reads.
    return OPOS_SUCCESS;
}

std::string COposCommonState::TraceName() const {
    std::lock_guard lock(m_traceNameLock);
    return m_traceName;
}

void COposCommonState::SetPowerNotify(LONG number) {
    if (const LONG rc = m_power.SetPowerNotify(number); rc != OPOS_SUCCESS)
        SetResult(rc);
}

void COposCommonState::SetBinaryConversion(LONG number) {
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and is refused, so only 0,
    // 1 and 2 are stored. A refused number leaves the old value in place.
    if (static_cast<ULONG>(number) > 2) {
        SetResult(OPOS_E_ILLEGAL);
    } else {
        m_binaryConversion = number;
    }
}

LONG COposCommonState::ClaimSequence(LONG timeout) {
    // A repeated claim succeeds before anything else is looked at, the time-out included, and does
    // not touch the port again.
    if (m_claimed)
        return SetResult(OPOS_SUCCESS);
    const auto said = [&](std::string_view what) {
        qlpos::trace::LineOf("device", [&] {
            return TraceName() + ": ClaimDevice(" + std::to_string(timeout) + ") " +
                   std::string(what);
        });
    };
    ClaimRetryPlan plan;
    if (!PlanClaimRetries(timeout, &plan)) {
        said("refused: the time-out is negative (OPOS_E_ILLEGAL)");
        return SetResult(OPOS_E_ILLEGAL);
    }
    if (const LONG rc = PrepareClaim(); rc != OPOS_SUCCESS) {
        said("refused before the port was tried (" + std::to_string(rc) + ")");
        return SetResult(rc);
    }
    // The first attempt is not a retry: a plan with 3 retries makes up to 4 attempts.
    const DWORD attempts = plan.retries + 1;
    DWORD attempt = 0;
    const bool claimed = RunClaimAttempts(plan, [&] {
        // Counted here rather than taken from the plan, so the closing trace lines give the
        // attempts really made.
        ++attempt;
        if (TryClaimPort(plan.connectLimit))
            return true;
        said("attempt " + std::to_string(attempt) + " of " + std::to_string(attempts) +
             ": the printer's port did not open" +
             (attempt < attempts ? ", next in " + std::to_string(plan.interval) + " ms" : ""));
        return false;
    });
    if (!claimed) {
        // Reached only after port attempts have failed; a refusal by the time-out check or by
        // PrepareClaim returns earlier without it.
        GiveUpClaim();
        said("gave up after " + std::to_string(attempt) +
             (attempt == 1 ? " attempt" : " attempts") + " (OPOS_E_TIMEOUT)");
        return SetResult(OPOS_E_TIMEOUT);
    }
    said("claimed at attempt " + std::to_string(attempt));
    // Set only once the port is open, because ReleaseSequence and CloseSequence take this flag to
    // mean that there is an open port to return.
    m_claimed = true;
    return SetResult(OPOS_SUCCESS);
}

LONG COposCommonState::ReleaseSequence() {
    // The result is kept and reported at the end, but a failure here does not stop the release:
    // the port is still returned and the claim dropped. m_claimed stays true until OnReleased has
    // run.
    const LONG rc = OnRelease();
    if (m_claimed)
        ReturnPortOpen();
    OnReleased();
    m_claimed = false;
    return SetResult(rc);
}

LONG COposCommonState::CloseSequence() {
    OnClose();
    m_deviceEnabled = false;
    // The release result is dropped, since closing reports success regardless. The claim is given
    // back before OnClosed and LeavePort run, and State turns to closed only after both.
    if (m_claimed)
        ReleaseSequence();
    OnClosed();
    LeavePort();
    m_state = OPOS_S_CLOSED;
    return SetResult(OPOS_SUCCESS);
}
