// ServiceObject: the OPOS POSPrinter service object. It translates OPOS calls, escape
// sequences, barcodes and images into the printer's command bytes and reports the printer's
// status through properties and events.
#pragma once

#include <atomic>

#include "service/foundation/service_object_base.h"
#include "service/ports/shared_port.h"

// The object's hidden window holds the object's IPortPrinterClient facet as user data (the
// shared port takes it from there at the printer's claim); its procedure casts back.
// Methods are called on the thread that opened the device; HandleStatusByte on the port's
// reader thread.
class ServiceObject : public CServiceObjectBase<IServiceObject>, public IPortPrinterClient {
  public:
    ServiceObject();
    ~ServiceObject() override;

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

    // Reader thread: a possible status reply (see IPortPrinterClient).
    void HandleStatusByte(CPort& port, BYTE status) override;

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // WM_USER + 1: bytes from the printer wait in the shared port's ring; status monitoring
    // consumes them here.
    void OnPortData() {}
    // WM_USER + 2: the application's answer to an output error event, for the output engine.
    void OnErrorResponse(LONG /*response*/) {}
    // A status byte while a synchronous send waits for it: the output engine's status wait
    // takes it here. Reader thread.
    void TakeStatusReply(CPort& /*port*/, BYTE /*status*/) {}
    // Connection settings of the own entry, with the Bluetooth flag of a serial one.
    LONG ReadOwnConnection(HKEY entry, DeviceConnection* connection);

    // The print operations until the print path exists: the access check, then refused.
    LONG NotYetSupported();

    HWND m_window = nullptr;  // application thread only; from OpenService to CloseService
    CSharedPortUse m_portUse;
    // The entry's Bluetooth value; read by the output thread to reconnect a Bluetooth link.
    // 0 when the printer opened onto a port another object made: it read no connection.
    std::atomic<bool> m_bluetooth{false};
    // TRUE while a synchronous send waits for its status reply (output engine).
    std::atomic<bool> m_awaitingStatus{false};
};
