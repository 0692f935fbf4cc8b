#include "service/msr/msr_so.h"

namespace {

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
    CRegKey entry;
    if (const LONG rc = OpenDeviceEntry(DeviceClass, DeviceName, &entry); rc != OPOS_SUCCESS) {
        return rc;
    }
    ResetMsrProperties();
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::ClaimDevice(LONG Timeout) {
    if (m_claimed)
        return SetResult(OPOS_SUCCESS);
    if (Timeout < 0 && Timeout != OPOS_FOREVER)
        return SetResult(OPOS_E_ILLEGAL);
    m_claimed = true;
    return SetResult(OPOS_SUCCESS);
}

LONG CMsrSO::ReleaseDevice() {
    m_deviceEnabled = false;
    const LONG rc = ClearInput();
    m_claimed = false;
    return rc;
}

LONG CMsrSO::CloseService() {
    m_deviceEnabled = false;
    if (m_claimed)
        ReleaseDevice();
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
