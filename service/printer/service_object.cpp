#include "service/printer/service_object.h"

#include "service/foundation/claim_retry.h"
#include "service/foundation/hidden_window.h"

namespace {

constexpr const OLECHAR* kWindowClass = u"ServiceObjectWnd";
constexpr BYTE kStatusBits = 0x30;

}  // namespace

ServiceObject::ServiceObject()
    : CServiceObjectBase(
          kPrinterVersion,
          u"Quorel Systems OPOS POSPrinter Service Object for QL thermal receipt printer", u"") {}

ServiceObject::~ServiceObject() {
    // A control object that lets go without CloseService must not leave the window routing
    // to freed memory or the port counting an open nobody will return.
    if (m_window || m_portUse.Held())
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

void ServiceObject::HandleStatusByte(CPort& port, BYTE status) {
    if ((status & kStatusBits) != kStatusBits || !m_awaitingStatus.load())
        return;
    TakeStatusReply(port, status);
}

LONG ServiceObject::COFreezeEvents(VARIANT_BOOL Freeze) {
    m_freezeEvents = FreezeRequested(Freeze);
    return OPOS_SUCCESS;
}

LONG ServiceObject::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch*) {
    if (!m_window) {
        m_window =
            CreateServiceWindow(kWindowClass, &WindowProc, static_cast<IPortPrinterClient*>(this));
        if (!m_window)
            return SetResult(OPOS_E_FAILURE);
    }
    CRegKey entry;
    if (const LONG rc = OpenDeviceEntry(DeviceClass, DeviceName, &entry); rc != OPOS_SUCCESS) {
        return rc;
    }
    ResetCommonProperties();
    m_bluetooth = false;
    const LONG rc = m_portUse.Acquire([this, &entry](DeviceConnection* connection) {
        return ReadOwnConnection(entry.Get(), connection);
    });
    if (rc != OPOS_SUCCESS)
        return SetResult(rc);
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::ReadOwnConnection(HKEY entry, DeviceConnection* connection) {
    const LONG rc = ReadDeviceConnection(entry, connection);
    if (rc == OPOS_SUCCESS && connection->kind == CONNECTION_SERIAL)
        m_bluetooth = ReadRegDword(entry, u"Bluetooth", 0) != 0;
    return rc;
}

LONG ServiceObject::ClaimDevice(LONG Timeout) {
    if (m_claimed)
        return SetResult(OPOS_SUCCESS);
    ClaimRetryPlan plan;
    if (!PlanClaimRetries(Timeout, &plan))
        return SetResult(OPOS_E_ILLEGAL);
    const bool attached = RunClaimAttempts(plan, [this] {
        CPort* port = m_portUse.Port();
        return port && port->Attach(m_window, PORT_CLIENT_PRINTER);
    });
    if (!attached) {
        // Attach keeps the window of a failed attempt; this object is not the port's client.
        if (CPort* port = m_portUse.Port())
            port->DetachPrinterWindow(m_window);
        return SetResult(OPOS_E_TIMEOUT);
    }
    m_claimed = true;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::ReleaseDevice() {
    m_deviceEnabled = false;
    // Only a claim holds an open of the shared port: a release without one leaves the opens
    // of the drawer and MSR alone.
    if (m_claimed) {
        if (CPort* port = m_portUse.Port()) {
            port->DetachPrinterWindow(m_window);
            port->Close();
        }
    }
    m_claimed = false;
    return SetResult(OPOS_SUCCESS);
}

LONG ServiceObject::CloseService() {
    DestroyServiceWindow(m_window, kWindowClass);
    m_deviceEnabled = false;
    if (m_claimed)
        ReleaseDevice();
    if (CPort* port = m_portUse.Port())
        port->DetachPrinterWindow(m_window);
    m_window = nullptr;
    m_portUse.Release();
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
