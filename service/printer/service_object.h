// ServiceObject: the OPOS POSPrinter service object. It translates OPOS calls, escape
// sequences, barcodes and images into the printer's command bytes and reports the printer's
// status through properties and events.
#pragma once

#include "service/foundation/service_object_base.h"

class ServiceObject : public CServiceObjectBase<IServiceObject> {
  public:
    ServiceObject();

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

    LONG ClearOutput() override;
    LONG CutPaper(LONG Percentage) override;
    LONG PrintBarCode(LONG Station, BSTR Data, LONG Symbology, LONG Height, LONG Width,
                      LONG Alignment, LONG TextPosition) override;
    LONG PrintBitmap(LONG Station, BSTR FileName, LONG Width, LONG Alignment) override;
    LONG PrintImmediate(LONG Station, BSTR Data) override;
    LONG PrintNormal(LONG Station, BSTR Data) override;
    LONG RotatePrint(LONG Station, LONG Rotation) override;
    LONG SetBitmap(LONG BitmapNumber, LONG Station, BSTR FileName, LONG Width,
                   LONG Alignment) override;
    LONG SetLogo(LONG Location, BSTR Data) override;
    LONG TransactionPrint(LONG Station, LONG Control) override;
    LONG ValidateData(LONG Station, BSTR Data) override;
    LONG MarkFeed(LONG Type) override;
    LONG PageModePrint(LONG Control) override;
    LONG PrintMemoryBitmap(LONG Station, BSTR Data, LONG Type, LONG Width, LONG Alignment) override;

    // Stubs.
    LONG BeginInsertion(LONG) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG BeginRemoval(LONG) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG EndInsertion() override { return SetResult(OPOS_E_ILLEGAL); }
    LONG EndRemoval() override { return SetResult(OPOS_E_ILLEGAL); }
    LONG PrintTwoNormal(LONG, BSTR, BSTR) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG ChangePrintSide(LONG) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG ClearPrintArea() override { return SetResult(OPOS_E_ILLEGAL); }
    LONG DrawRuledLine(LONG, BSTR, LONG, LONG, LONG, LONG) override {
        return SetResult(OPOS_E_ILLEGAL);
    }

  private:
    // The print operations until the print path exists: the access check, then refused.
    LONG NotYetSupported();
};
