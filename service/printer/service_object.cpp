#include "service/printer/service_object.h"

ServiceObject::ServiceObject()
    : CServiceObjectBase(
          kPrinterVersion,
          u"Quorel Systems OPOS POSPrinter Service Object for QL thermal receipt printer", u"") {}

LONG ServiceObject::COFreezeEvents(VARIANT_BOOL Freeze) {
    m_freezeEvents = FreezeRequested(Freeze);
    return OPOS_SUCCESS;
}

LONG ServiceObject::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch*) {
    CRegKey entry;
    if (const LONG rc = OpenDeviceEntry(DeviceClass, DeviceName, &entry); rc != OPOS_SUCCESS) {
        return rc;
    }
    ResetCommonProperties();
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::ClaimDevice(LONG Timeout) {
    if (m_claimed)
        return SetResult(OPOS_SUCCESS);
    if (Timeout < 0 && Timeout != OPOS_FOREVER)
        return SetResult(OPOS_E_ILLEGAL);
    m_claimed = true;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::ReleaseDevice() {
    m_deviceEnabled = false;
    m_claimed = false;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::CloseService() {
    m_deviceEnabled = false;
    if (m_claimed)
        ReleaseDevice();
    m_state = OPOS_S_CLOSED;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::CheckHealth(LONG) {
    return NotYetSupported();
}

LONG ServiceObject::GetPropertyNumber(LONG PropIndex) {
    LONG value = 0;
    if (GetCommonNumber(PropIndex, &value))
        return value;
    return 0;
}

WString ServiceObject::GetPropertyString(LONG PropIndex) {
    WString value;
    if (GetCommonString(PropIndex, &value))
        return value;
    return u"[Error]";
}

void ServiceObject::SetPropertyNumber(LONG PropIndex, LONG Number) {
    if (PropIndex == PIDX_DeviceEnabled || PropIndex == PIDX_PowerNotify) {
        SetResult(OPOS_SUCCESS);
    } else if (AccessCheck() != OPOS_SUCCESS) {
        return;
    }
    switch (PropIndex) {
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
        case PIDX_BinaryConversion:
            SetBinaryConversion(Number);
            return;
        case PIDX_PowerNotify:
            SetPowerNotify(Number);
            return;
        default:
            SetResult(OPOS_E_ILLEGAL);
            return;
    }
}

void ServiceObject::SetPropertyString(LONG, BSTR) {
    if (AccessCheck() == OPOS_SUCCESS)
        SetResult(OPOS_E_ILLEGAL);
}

LONG ServiceObject::NotYetSupported() {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    return SetResult(OPOS_E_ILLEGAL);
}

LONG ServiceObject::ClearOutput() {
    return NotYetSupported();
}
LONG ServiceObject::CutPaper(LONG) {
    return NotYetSupported();
}
LONG ServiceObject::PrintBarCode(LONG, BSTR, LONG, LONG, LONG, LONG, LONG) {
    return NotYetSupported();
}
LONG ServiceObject::PrintBitmap(LONG, BSTR, LONG, LONG) {
    return NotYetSupported();
}
LONG ServiceObject::PrintImmediate(LONG, BSTR) {
    return NotYetSupported();
}
LONG ServiceObject::PrintNormal(LONG, BSTR) {
    return NotYetSupported();
}
LONG ServiceObject::RotatePrint(LONG, LONG) {
    return NotYetSupported();
}
LONG ServiceObject::SetBitmap(LONG, LONG, BSTR, LONG, LONG) {
    return NotYetSupported();
}
LONG ServiceObject::SetLogo(LONG, BSTR) {
    return NotYetSupported();
}
LONG ServiceObject::TransactionPrint(LONG, LONG) {
    return NotYetSupported();
}
LONG ServiceObject::ValidateData(LONG, BSTR) {
    return NotYetSupported();
}
LONG ServiceObject::MarkFeed(LONG) {
    return NotYetSupported();
}
LONG ServiceObject::PageModePrint(LONG) {
    return NotYetSupported();
}
LONG ServiceObject::PrintMemoryBitmap(LONG, BSTR, LONG, LONG, LONG) {
    return NotYetSupported();
}
