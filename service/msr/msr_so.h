// CMsrSO: the OPOS MSR service object for the magnetic stripe reader built into a receipt
// printer. It arms the reader through the printer's connection and turns the card data the
// printer sends back into data events and card properties.
#pragma once

#include "service/foundation/service_object_base.h"
#include "service/ports/shared_port.h"

// Methods are called on the thread that opened the device, which owns the hidden window
// (user data: the CMsrSO) and must dispatch its messages while the device is open.
class CMsrSO : public CServiceObjectBase<IMsrSO> {
  public:
    CMsrSO();
    ~CMsrSO() override;

    LONG COFreezeEvents(VARIANT_BOOL Freeze) override;
    LONG GetPropertyNumber(LONG PropIndex) override;
    void SetPropertyNumber(LONG PropIndex, LONG Number) override;
    WString GetPropertyString(LONG PropIndex) override;
    void SetPropertyString(LONG PropIndex, BSTR String) override;
    LONG OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch) override;
    LONG CheckHealth(LONG Level) override;
    LONG ClaimDevice(LONG Timeout) override;
    LONG CloseService() override;
    LONG ReleaseDevice() override;
    LONG ClearInput() override;
    LONG ClearInputProperties() override;
    LONG RetrieveCardProperty(BSTR Name, BSTR* pValue) override;
    LONG UpdateKey(BSTR Key, BSTR KeyName) override;

    // Stubs.
    LONG WriteTracks(const VARIANT&, LONG) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG AuthenticateDevice(BSTR) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG DeauthenticateDevice(BSTR) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG RetrieveDeviceAuthenticationData(BSTR*) override { return SetResult(OPOS_E_ILLEGAL); }

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // WM_USER + 1: card data waits in the shared port's ring; card reading consumes it here.
    void OnPortData() {}
    // WM_USER + 2: the application's answer to an input error event, for card reading.
    void OnErrorResponse(LONG /*response*/) {}

    void ResetMsrProperties();

    // Application thread only (DataEventEnabled and DataCount move to the reader's side with
    // card reading).
    bool m_dataEventEnabled = false;
    bool m_autoDisable = false;
    LONG m_dataCount = 0;
    LONG m_decodeData = 1;
    LONG m_parseDecodeData = 1;
    LONG m_tracksToRead = 7;
    LONG m_errorReportingType = 0;
    LONG m_dataEncryptionAlgorithm = 1;
    WString m_writeCardType = u"BANK";

    // From the entry, at OpenService; application thread only.
    LONG m_readerType = 1;   // 1: tracks 1, 2 and 3; 2: tracks 2 and 3 (DeviceTrack 1)
    DWORD m_waitTime = 100;  // ms between the first card byte and parsing (100 when missing)
    WString m_connPrinter;   // printer entry that makes the shared port when none exists

    HWND m_window = nullptr;  // from OpenService to CloseService
    CSharedPortUse m_portUse;
};
