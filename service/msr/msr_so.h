// CMsrSO: the OPOS MSR service object for the magnetic stripe reader built into a receipt
// printer. It arms the reader through the printer's connection and turns the card data the
// printer sends back into data events and card properties.
#pragma once

#include "service/foundation/service_object_base.h"

class CMsrSO : public CServiceObjectBase<IMsrSO> {
  public:
    CMsrSO();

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
};
