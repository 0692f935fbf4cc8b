#include "service/msr/msr_so.h"

#include "service/foundation/claim_retry.h"
#include "service/foundation/device_entry.h"
#include "service/foundation/hidden_window.h"

namespace {

constexpr const OLECHAR* kWindowClass = u"MsrSOWnd";
constexpr DWORD kDefaultWaitTime = 100;
// DeviceTrack of a two-track reader; any other value (or none) means three tracks.
constexpr DWORD kTwoTrackDeviceTrack = 1;

// Read-only numbers that never change: capabilities and the fields this reader lacks.
LONG FixedMsrNumber(LONG index) {
    switch (index) {
        case PIDXMsr_CapISO:
            return 1;
        case PIDXMsr_CapDataEncryption:
            return 1;  // MSR_DE_NONE
        default:
            return 0;
    }
}

}  // namespace

CMsrSO::CMsrSO()
    : CServiceObjectBase(kMsrVersion,
                         u"Quorel Systems OPOS MSR Service Object for QL receipt printers",
                         u"QLP MSR") {
    m_deviceDescription = u"Quorel Systems Printer MSR";
}

CMsrSO::~CMsrSO() {
    if (m_window || m_portUse.Held())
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
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CMsrSO::ResetMsrProperties() {
    ResetCommonProperties();
    m_dataEventEnabled = false;
    m_autoDisable = false;
    m_dataCount = 0;
    m_decodeData = 1;
    m_parseDecodeData = 1;
    m_tracksToRead = 7;
    m_errorReportingType = 0;
    m_dataEncryptionAlgorithm = 1;
    m_writeCardType = u"BANK";
}

LONG CMsrSO::COFreezeEvents(VARIANT_BOOL Freeze) {
    m_freezeEvents = FreezeRequested(Freeze);
    return OPOS_SUCCESS;
}

LONG CMsrSO::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch*) {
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
    m_readerType = ReadRegDword(entry.Get(), u"DeviceTrack", 0) == kTwoTrackDeviceTrack ? 2 : 1;
    m_waitTime = ReadRegDword(entry.Get(), u"WaitTime", kDefaultWaitTime);
    m_connPrinter = ReadRegString(entry.Get(), u"ConnPrinter");
    entry.Close();

    const LONG rc = m_portUse.AcquireThroughPrinter(m_connPrinter);
    if (rc != OPOS_SUCCESS)
        return SetResult(rc);
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::ClaimDevice(LONG Timeout) {
    if (m_claimed)
        return SetResult(OPOS_SUCCESS);
    ClaimRetryPlan plan;
    if (!PlanClaimRetries(Timeout, &plan))
        return SetResult(OPOS_E_ILLEGAL);
    const bool attached = RunClaimAttempts(plan, [this] {
        CPort* port = m_portUse.Port();
        return port && port->Attach(m_window, PORT_CLIENT_MSR);
    });
    if (!attached) {
        if (CPort* port = m_portUse.Port())
            port->DetachMsrWindow(m_window);
        return SetResult(OPOS_E_TIMEOUT);
    }
    m_claimed = true;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::ReleaseDevice() {
    m_deviceEnabled = false;
    const LONG rc = ClearInput();
    // Only a claim holds an open of the shared port.
    if (m_claimed) {
        if (CPort* port = m_portUse.Port()) {
            port->DetachMsrWindow(m_window);
            port->Close();
        }
    }
    m_claimed = false;
    return rc;
}

LONG CMsrSO::CloseService() {
    DestroyServiceWindow(m_window, kWindowClass);
    m_deviceEnabled = false;
    if (m_claimed)
        ReleaseDevice();
    if (CPort* port = m_portUse.Port())
        port->DetachMsrWindow(m_window);
    m_window = nullptr;
    m_portUse.Release();
    m_state = OPOS_S_CLOSED;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::CheckHealth(LONG Level) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    switch (Level) {
        case OPOS_CH_INTERNAL:
        case OPOS_CH_EXTERNAL:
        case OPOS_CH_INTERACTIVE:
            return SetResult(OPOS_SUCCESS);
        default:
            m_checkHealthText = u"Health Check: Not Supported Level";
            return SetResult(OPOS_E_ILLEGAL);
    }
}

LONG CMsrSO::ClearInput() {
    if (!m_claimed)
        return SetResult(OPOS_E_NOTCLAIMED);
    m_dataCount = 0;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::ClearInputProperties() {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::RetrieveCardProperty(BSTR, BSTR*) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    return SetResult(OPOS_E_ILLEGAL);
}

LONG CMsrSO::UpdateKey(BSTR, BSTR) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    return SetResult(OPOS_E_ILLEGAL);
}

LONG CMsrSO::GetPropertyNumber(LONG PropIndex) {
    LONG value = 0;
    if (GetCommonNumber(PropIndex, &value))
        return value;
    switch (PropIndex) {
        case PIDX_DataEventEnabled:
            return m_dataEventEnabled;
        case PIDX_AutoDisable:
            return m_autoDisable;
        case PIDX_DataCount:
            return m_dataCount;
        case PIDXMsr_DecodeData:
            return m_decodeData;
        case PIDXMsr_ParseDecodeData:
            return m_parseDecodeData;
        case PIDXMsr_TracksToRead:
            return m_tracksToRead;
        case PIDXMsr_ErrorReportingType:
            return m_errorReportingType;
        case PIDXMsr_DataEncryptionAlgorithm:
            return m_dataEncryptionAlgorithm;
        default:
            return FixedMsrNumber(PropIndex);
    }
}

WString CMsrSO::GetPropertyString(LONG PropIndex) {
    WString value;
    if (GetCommonString(PropIndex, &value))
        return value;
    switch (PropIndex) {
        case PIDXMsr_CardTypeList:
            return u"BANK";
        case PIDXMsr_WriteCardType:
            return m_writeCardType;
        default:
            // The card properties and track data are empty until a card has been read.
            if (PropIndex >= PIDXMsr_AccountNumber && PropIndex <= PIDXMsr_Track4EncryptedData) {
                return u"";
            }
            return u"[Error]";
    }
}

void CMsrSO::SetPropertyNumber(LONG PropIndex, LONG Number) {
    switch (PropIndex) {
        case PIDX_DataEventEnabled:
        case PIDX_DeviceEnabled:
        case PIDX_AutoDisable:
        case PIDX_PowerNotify:
        case PIDXMsr_DataEncryptionAlgorithm:
            SetResult(OPOS_SUCCESS);
            break;
        default:
            if (AccessCheck() != OPOS_SUCCESS)
                return;
    }
    switch (PropIndex) {
        case PIDX_DataEventEnabled:
            m_dataEventEnabled = Number != 0;
            return;
        case PIDX_DeviceEnabled:
            if (!m_claimed) {
                SetResult(OPOS_E_NOTCLAIMED);
            } else {
                m_deviceEnabled = Number != 0;
            }
            return;
        case PIDX_FreezeEvents:
            m_freezeEvents = Number != 0;
            return;
        case PIDX_AutoDisable:
            m_autoDisable = Number != 0;
            return;
        case PIDX_BinaryConversion:
            SetBinaryConversion(Number);
            return;
        case PIDX_PowerNotify:
            SetPowerNotify(Number);
            return;
        case PIDXMsr_DecodeData:
            if (Number == 0) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_decodeData = 1;
            }
            return;
        case PIDXMsr_TracksToRead:
            if (Number < 1 || Number > 15) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_tracksToRead = Number;
            }
            return;
        case PIDXMsr_ErrorReportingType:
            if (Number != 0 && Number != 1) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_errorReportingType = Number;
            }
            return;
        default:
            SetResult(OPOS_E_ILLEGAL);
            return;
    }
}

void CMsrSO::SetPropertyString(LONG, BSTR) {
    if (AccessCheck() == OPOS_SUCCESS)
        SetResult(OPOS_E_ILLEGAL);
}
