// The three dispatch interfaces as C++ abstract classes: the methods an application reaches
// through IDispatch, with the automation types of their parameters. The dispatch tables
// (interface_tables.cpp) bind each method to its name and DISPID; a service object implements
// the methods and nothing else of the calling convention.
//
// Parameter types: LONG is VT_I4, BSTR a borrowed automation string (may be null = ""),
// VARIANT_BOOL is VT_BOOL, LONG* / BSTR* are in/out references that a method writes only when
// it has something to give back (a BSTR* is freed and replaced). A WString result becomes the
// BSTR the caller receives.
#pragma once

#include "platform/automation/interfaces.h"

// Methods every service object of the library has (under different DISPIDs per interface).
class IOposCommon {
  public:
    virtual LONG COFreezeEvents(VARIANT_BOOL Freeze) = 0;
    virtual LONG GetPropertyNumber(LONG PropIndex) = 0;
    virtual void SetPropertyNumber(LONG PropIndex, LONG Number) = 0;
    virtual WString GetPropertyString(LONG PropIndex) = 0;
    virtual void SetPropertyString(LONG PropIndex, BSTR String) = 0;
    virtual LONG OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch) = 0;
    virtual LONG CheckHealth(LONG Level) = 0;
    virtual LONG ClaimDevice(LONG Timeout) = 0;
    virtual LONG CloseService() = 0;
    virtual LONG DirectIO(LONG Command, LONG* pData, BSTR* pString) = 0;
    virtual LONG ReleaseDevice() = 0;
    virtual LONG ResetStatistics(BSTR StatisticsBuffer) = 0;
    virtual LONG RetrieveStatistics(BSTR* pStatisticsBuffer) = 0;
    virtual LONG UpdateStatistics(BSTR StatisticsBuffer) = 0;
    virtual LONG CompareFirmwareVersion(BSTR FirmwareFileName, LONG* pResult) = 0;
    virtual LONG UpdateFirmware(BSTR FirmwareFileName) = 0;

  protected:
    ~IOposCommon() = default;
};

// POS printer (coclass ServiceObject).
class IServiceObject : public IOposCommon {
  public:
    virtual LONG ClearOutput() = 0;
    virtual LONG BeginInsertion(LONG Timeout) = 0;
    virtual LONG BeginRemoval(LONG Timeout) = 0;
    virtual LONG CutPaper(LONG Percentage) = 0;
    virtual LONG EndInsertion() = 0;
    virtual LONG EndRemoval() = 0;
    virtual LONG PrintBarCode(LONG Station, BSTR Data, LONG Symbology, LONG Height, LONG Width,
                              LONG Alignment, LONG TextPosition) = 0;
    virtual LONG PrintBitmap(LONG Station, BSTR FileName, LONG Width, LONG Alignment) = 0;
    virtual LONG PrintImmediate(LONG Station, BSTR Data) = 0;
    virtual LONG PrintNormal(LONG Station, BSTR Data) = 0;
    virtual LONG PrintTwoNormal(LONG Stations, BSTR Data1, BSTR Data2) = 0;
    virtual LONG RotatePrint(LONG Station, LONG Rotation) = 0;
    virtual LONG SetBitmap(LONG BitmapNumber, LONG Station, BSTR FileName, LONG Width,
                           LONG Alignment) = 0;
    virtual LONG SetLogo(LONG Location, BSTR Data) = 0;
    virtual LONG TransactionPrint(LONG Station, LONG Control) = 0;
    virtual LONG ValidateData(LONG Station, BSTR Data) = 0;
    virtual LONG ChangePrintSide(LONG Side) = 0;
    virtual LONG MarkFeed(LONG Type) = 0;
    virtual LONG ClearPrintArea() = 0;
    virtual LONG PageModePrint(LONG Control) = 0;
    virtual LONG PrintMemoryBitmap(LONG Station, BSTR Data, LONG Type, LONG Width,
                                   LONG Alignment) = 0;
    virtual LONG DrawRuledLine(LONG Station, BSTR PositionList, LONG LineDirection, LONG LineWidth,
                               LONG LineStyle, LONG LineColor) = 0;

  protected:
    ~IServiceObject() = default;
};

// Cash drawer (coclass CashDrawerSO).
class ICashDrawerSO : public IOposCommon {
  public:
    virtual LONG OpenDrawer() = 0;
    virtual LONG WaitForDrawerClose(LONG BeepTimeout, LONG BeepFrequency, LONG BeepDuration,
                                    LONG BeepDelay) = 0;

  protected:
    ~ICashDrawerSO() = default;
};

// Magnetic stripe reader (coclass MsrSO).
class IMsrSO : public IOposCommon {
  public:
    virtual LONG ClearInput() = 0;
    virtual LONG ClearInputProperties() = 0;
    virtual LONG WriteTracks(const VARIANT& Data, LONG Timeout) = 0;
    virtual LONG AuthenticateDevice(BSTR Response) = 0;
    virtual LONG DeauthenticateDevice(BSTR Response) = 0;
    virtual LONG RetrieveCardProperty(BSTR Name, BSTR* pValue) = 0;
    virtual LONG RetrieveDeviceAuthenticationData(BSTR* pChallenge) = 0;
    virtual LONG UpdateKey(BSTR Key, BSTR KeyName) = 0;

  protected:
    ~IMsrSO() = default;
};
