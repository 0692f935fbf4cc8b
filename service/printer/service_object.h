// ServiceObject: the OPOS POSPrinter service object. It translates OPOS calls, escape
// sequences, barcodes and images into the printer's command bytes and reports the printer's
// status through properties and events.
//
// The object is split by job: service_object.cpp (open, claim, enable, release, close),
// model_file.cpp (the model file's values), property_table.cpp (the readable numeric
// properties), printer_properties.cpp (GetPropertyNumber / GetPropertyString and the plain
// setters), line_setters.cpp (the code table, font, print
// width and line spacing commands with the CharacterSet and RecLineChars setters),
// page_mode_properties.cpp (the page-mode area and positions), map_mode.cpp (MapMode
// conversions), output.cpp (the output engine and status monitoring it owns, and the
// IOutputHost it is for them), print_methods.cpp (the print calls and their context),
// barcode_methods.cpp (PrintBarCode and the barcodes of print data) and bitmap_methods.cpp (the
// bitmap and logo calls and their context).
#pragma once

#include <atomic>
#include <memory>

#include "platform/sync/mutex.h"
#include "service/foundation/event_sink.h"
#include "service/foundation/service_object_base.h"
#include "service/ports/shared_port.h"
#include "service/printer/chk_health_printer_dlg.h"
#include "service/printer/graphics/barcode_command.h"
#include "service/printer/graphics/bitmap_calls.h"
#include "service/printer/graphics/stored_images.h"
#include "service/printer/model_file.h"
#include "service/printer/output/idle_status.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/printer_status.h"
#include "service/printer/page_mode_state.h"
#include "service/printer/property_table.h"
#include "service/printer/rec_line_format.h"
#include "service/printer/translate/print_call.h"

// The object's hidden window holds the object's IPortPrinterClient facet as user data (the
// shared port takes it from there at the printer's claim); its procedure casts back.
//
// Threads. Methods are called on the thread that opened the device, which owns the hidden
// window; HandleStatusByte runs on the port's reader thread; the asynchronous output thread
// and the event delivery thread read the fields marked atomic. Every other field belongs to
// the application thread. No lock of the object is held while it calls the control object or
// writes to the port.
//
// The object is the host of its output engine and status monitoring (IOutputHost, reached
// from every thread above) and the context of its print calls (IPrintCallContext, the
// application thread during a call).
class ServiceObject : public CServiceObjectBase<IServiceObject>,
                      public IPortPrinterClient,
                      private IPortLinkObserver,
                      private IOutputHost,
                      private IPrintCallContext,
                      private IEmbeddedBarcodeBuilder,
                      private IPrinterHealthCheck,
                      private IBitmapCallContext {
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
    // Not supported, whatever the object's state (closed included).
    LONG PrintTwoNormal(LONG, BSTR, BSTR) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG ChangePrintSide(LONG) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG ClearPrintArea() override { return SetResult(OPOS_E_ILLEGAL); }
    LONG DrawRuledLine(LONG, BSTR, LONG, LONG, LONG, LONG) override {
        return SetResult(OPOS_E_ILLEGAL);
    }

    // Reader thread: a possible status reply (see IPortPrinterClient).
    void HandleStatusByte(CPort& port, BYTE status) override;
    bool TakeStatusBesideCard(CPort& port, BYTE status) override;

    // Fills the model's values, the values derived from them and the fixed values every open
    // starts from (model_file.cpp). A missing file gives the defaults. OpenService calls it
    // after reading the entry's IniPath, before the port is made.
    void LoadModelFile(LPCWSTR path);
    // The model's values as the last LoadModelFile read them.
    const PrinterModel& Model() const { return m_model; }

    // MapMode conversions with the model's Resolution: PTR_MM_DOTS keeps the value, twips,
    // English and metric units convert by 1440, 1000 and 2540 units per inch (truncating);
    // -1 for any other MapMode.
    LONG UnitsToDots(LONG units) const;
    LONG DotsToUnits(LONG dots) const;

    // The single entry through which printer operations hand over their command bytes: the
    // output engine's routing (a buffer, a job in AsyncMode, or a synchronous send that waits
    // for the status reply). ResultCode is left to the caller, though a synchronous send's
    // reply may have set it. output.cpp.
    LONG SubmitOutput(const BYTE* data, DWORD count);

    // Tests: how long a synchronous send or a job waits for its status reply.
    void SetStatusReplyLimit(DWORD ms) { m_engine.SetStatusReplyLimit(ms); }
    // Whether the idle status queries run (enabled, with a StatusPollTime), and how many went out.
    bool IdleStatusPolling() const { return m_idlePoller.Running(); }
    unsigned long long IdleStatusQueries() const { return m_idlePoller.Queries(); }

    // Paper width, sideways width and sideways character width, in dots (application thread).
    LONG PaperWidth() const { return m_lineFormat.PaperWidth(); }
    LONG SidewaysWidth() const { return m_lineFormat.SidewaysWidth(); }
    LONG SidewaysCharWidth() const { return m_lineFormat.SidewaysCharWidth(); }

    // The rotation state RotatePrint leaves (rotation.h): ROTATION_RIGHT90, _LEFT90 or
    // _UPSIDE_DOWN while one is in effect (0: normal printing), with ROTATION_BARCODES and
    // ROTATION_BITMAPS when barcodes and bitmaps rotate too. A barcode or bitmap operation asks
    // RotationExcludes(RotationState(), ROTATION_BARCODES or _BITMAPS) whether it may print.
    BYTE RotationState() const;

  private:
    // The numeric property rows read the fields below (property_table.cpp).
    friend std::span<const PrinterNumberProperty> PrinterNumberProperties();

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Lifecycle steps (service_object.cpp): a claim in AsyncMode starts the output thread
    // first; attempts Attach the printer window; a release stops the output thread and
    // returns the port's open unless a Bluetooth link already gave it up.
    LONG PrepareClaim() override;
    bool TryClaimPort(DWORD connectLimitMs) override;
    void GiveUpClaim() override;
    LONG OnRelease() override;
    void ReturnPortOpen() override;
    void OnReleased() override;
    void OnClose() override;
    void OnClosed() override;
    void LeavePort() override;
    // WM_USER + 1: bytes from the printer wait in the shared port's ring; status monitoring
    // consumes them here.
    void OnPortData() { m_status.DrainPortInput(); }
    // WM_USER + 2: the application's answer to an output error event, for the output engine.
    void OnErrorResponse(LONG response) { m_engine.HandleErrorResponse(response); }
    // Connection settings of the own entry, with the Bluetooth flag of a serial one.
    LONG ReadOwnConnection(HKEY entry, DeviceConnection* connection);

    // The print operations until the print path exists: the access check, then refused.
    LONG NotYetSupported();

    // Page mode, rotation and transactions (print_operations.cpp). A station these operations
    // accept: not the journal or slip, and the receipt only when the printer has one.
    bool PrintsOnReceipt(LONG station);
    // Positions 0, direction left to right, ESC L into the page.
    void PageModeEnter();
    // PRINT_SAVE and NORMAL: the page and its terminator submitted as one block.
    LONG PrintPage(const BYTE* terminator, DWORD count, bool stayInPageMode);
    // ROTATION_BARCODES / ROTATION_BITMAPS for the flags of rotation whose kind's rotation list
    // names listItem ("R90", "L90", "180").
    BYTE IncludedKinds(LONG rotation, WStringView listItem) const;
    // RotatePrint NORMAL with state in effect.
    LONG EndRotation(BYTE state);
    // The sideways block: its bytes framed as a page turned right or left, submitted as
    // ordinary output; on failure state and a suspended transaction are as before.
    LONG PrintSideways(BYTE state);
    std::vector<BYTE> SidewaysBlock(BYTE state, const std::vector<BYTE>& body) const;
    // Sideways printing has ended: the saved sideways width back, no sideways character width.
    void EndSidewaysWidths();

    // Check health (check_health.cpp): the sample receipt, the settings the sample's ESC @
    // reset sent again, and the dialog (OPOS_E_FAILURE when it cannot be shown).
    std::vector<BYTE> SamplePrint() const;
    void RestorePrinterSettings();
    LONG RunCheckHealthDialog();
    // IPrinterHealthCheck, for CheckHealth and its dialog.
    LONG RunHealthTest(bool external) override;
    bool HasCoverSensor() override;
    bool CoverOpen() override;
    bool RecEmpty() override;
    bool RecNearEnd() override;

    // Output engine (output.cpp). The asynchronous output thread: started when AsyncMode
    // becomes TRUE and by a claim in AsyncMode; FALSE when it cannot start. Stopping clears
    // all output. Sideways printing and page mode: whether RotatePrint or PageModePrint has
    // one open.
    bool StartOutputThread();
    void StopOutputThread();
    bool SidewaysInEffect() const;
    bool PageModeOpen() const;
    // OpenService: the engine's and the status's state as a fresh open has it.
    void ResetOutput();

    // IOutputHost (output.cpp); any thread.
    CPort* OutputPort() override;
    std::shared_ptr<void> RetainOutputPort() override;
    HWND OutputWindow() override { return m_outputWindow.load(); }
    bool IsClaimed() override { return m_claimed.load(); }
    bool IsDeviceEnabled() override { return m_deviceEnabled.load(); }
    bool IsAsyncMode() override { return m_asyncMode.load(); }
    bool IsBluetooth() override { return m_bluetooth.load(); }
    DWORD LinkBytesPerSecond() override { return m_linkBytesPerSecond.load(); }
    LONG GetState() override { return m_state.load(); }
    void SetState(LONG state) override { m_state = state; }
    bool GetFlagWhenIdle() override { return m_flagWhenIdle.load(); }
    void SetFlagWhenIdle(bool flag) override { m_flagWhenIdle = flag; }
    // ErrorLevel and ErrorString together (PTR_EL_NONE and "" clear them).
    void SetOutputError(LONG errorLevel, WStringView errorString) override;
    LONG GetResultCode() override { return m_resultCode.load(); }
    void SetResultCode(LONG resultCode) override { m_resultCode = resultCode; }
    void SetResultCodeExtended(LONG extended) override { m_resultCodeExtended = extended; }
    void QueueEvent(EventRecord record) override;
    void RemoveOutputErrorEvents() override;
    bool ReportPrinterAnswer(bool answered) override { return PowerPrinterAnswered(answered); }
    std::string DeviceTraceName() const override { return TraceName(); }
    // One trace line for a print call: its station, its length and its result.
    void TracePrintCall(const char* method, LONG station, std::size_t characters, LONG rc) const;

    // Power reporting (service_object.cpp): the port's link as it changes (any thread), and
    // the power events, queued only while enabled.
    void LinkChanged(CPort&, bool up) override { PowerLinkChanged(up); }
    void QueuePowerEvent(LONG data) override;
    // The link as the port knows it now; FALSE without a port.
    bool PortLinkUp() const;

    // IPrintCallContext (print_methods.cpp); application thread.
    bool HasReceiptStation() override;
    bool CollectingOutput() override;
    LONG CharacterSet() override { return m_lineFormat.CharacterSet(); }
    LONG BinaryConversion() override { return m_binaryConversion; }
    EscapeSettings GetEscapeSettings() override;
    BYTE Rotation() override { return m_engine.Rotation(); }
    const CStoredImages& StoredImages() override { return m_storedImages; }
    IEmbeddedBarcodeBuilder* EmbeddedBarcodeBuilder() override { return this; }
    LONG SubmitOutput(const BYTE* data, DWORD count, bool immediate) override;

    // IEmbeddedBarcodeBuilder (barcode_methods.cpp): ESC|#R through the checks of PrintBarCode.
    LONG BuildEmbeddedBarcode(std::span<const BYTE> description, std::vector<BYTE>& out) override;
    // What a barcode depends on of the printer now: MapMode, resolution, paper width, the
    // rotation state and RotateSpecial.
    BarcodePrinter BarcodeSettings() const;
    // IBitmapCallContext (bitmap_methods.cpp); application thread.
    BitmapSettings GetBitmapSettings() override;
    LONG PositionToDots(LONG units) override { return UnitsToDots(units); }
    CStoredImages& ImageSlots() override { return m_storedImages; }
    BitmapResult SubmitBitmapOutput(const BYTE* data, DWORD count) override;
    // Stores a bitmap call's result (and its extended code) and returns it.
    LONG SetBitmapResult(const BitmapResult& result);

    // Events (service_object.cpp): queued in the EventSink from OpenService to CloseService.
    void QueueStatusUpdate(LONG data);
    void SetFrozen(bool frozen);
    WString ErrorString() const;
    // The sink as other threads reach it; null outside OpenService .. CloseService.
    std::shared_ptr<EventSink> Sink() const;

    // Commands that go straight to the port, whatever AsyncMode is (line_setters.cpp):
    // ESC t n for CharacterSet (and ESC ! 0 after a table from 40 on, except under 949),
    // ESC ! n for the font of RecLineChars on the paper width, GS W with RecLineWidth,
    // ESC 3 n and ESC 2 for the line spacing. Their results are not looked at. While the
    // printer is enabled the port remembers the last of each of these kinds, and sends them
    // again ahead of the next write on a link it made again (a printer switched off and on has
    // forgotten them); disabling and releasing forget them.
    void WriteToPort(std::initializer_list<BYTE> bytes);
    void SelectCodeTable();
    void SelectFont();
    void SetPrintWidth();
    void SendLineSpacing();
    void ResetLineSpacing();

    // Setters with rules of their own (ResultCode is already OPOS_SUCCESS when they run).
    void SetDeviceEnabled(LONG number);
    void SetAsyncMode(LONG number);
    void SetFlagWhenIdleProperty(LONG number);
    void SetCharacterSet(LONG number);
    void SetRecLineChars(LONG number);
    void SetRecLineSpacing(LONG number);
    void SetPageModeStation(LONG number);
    void SetPageModePosition(LONG number, bool horizontal);
    void SetPageModePrintDirection(LONG number);
    void SetPageModePrintArea(WStringView text);
    // Page-mode positions in dots against the print area and a direction.
    bool PageModeOnReceipt() const { return m_pageMode.OnReceipt(); }

    HWND m_window = nullptr;  // application thread only; from OpenService to CloseService
    // The same window for the output thread, which re-attaches a Bluetooth link to it.
    std::atomic<HWND> m_outputWindow{nullptr};
    CSharedPortUse m_portUse;
    // From OpenService (after the entry and port) to CloseService; its queue is locked. Other
    // threads read it too (Sink()).
    mutable CMutex m_sinkLock;
    std::shared_ptr<EventSink> m_eventSink GUARDED_BY(m_sinkLock);
    // The entry's Bluetooth value; read by the output thread to reconnect a Bluetooth link.
    // 0 when the printer opened onto a port another object made: it read no connection.
    std::atomic<bool> m_bluetooth{false};
    // The entry's serial link speed for the output engine's reply limits; 0 for USB and TCP/IP.
    std::atomic<DWORD> m_linkBytesPerSecond{0};

    // The model file's values; fixed from OpenService on.
    PrinterModel m_model;
    // Properties that setters and print operations change; application thread.
    CRecLineFormat m_lineFormat;
    LONG m_mapMode = PTR_MM_DOTS;
    bool m_recLetterQuality = false;
    LONG m_rotateSpecial = PTR_RP_NORMAL;
    LONG m_recCurrentCartridge = PTR_COLOR_PRIMARY;

    // Page mode; positions in dots.
    CPageModeState m_pageMode;

    // Stored bitmaps and logos, for the print calls and the bitmap calls.
    CStoredImages m_storedImages;

    // Output and status, shared without a lock with the output, reader and delivery threads.
    // Written by the application thread (the AsyncMode setter, the model file); read by the
    // output engine on any of its threads (IOutputHost::IsAsyncMode).
    std::atomic<bool> m_asyncMode{false};
    // Written by the application thread (the setter, enabling) and by the output engine when
    // the idle event is queued; read by both.
    std::atomic<bool> m_flagWhenIdle{false};
    // Written with m_errorString under m_errorLock (SetOutputError), read without it
    // (ErrorLevel) by the application thread.
    std::atomic<LONG> m_errorLevel{PTR_EL_NONE};
    mutable CMutex m_errorLock;
    WString m_errorString GUARDED_BY(m_errorLock);

    // Declared last: destroyed first, so the output thread stops before anything it reads
    // through IOutputHost goes. The status refers to the engine.
    COutputEngine m_engine{*this};
    CPrinterStatus m_status{*this, m_engine};
    // Asks for the status while enabled and idle, every m_statusPollMs (the entry's
    // StatusPollTime; 0 when absent: never). Stops before the engine and status go.
    DWORD m_statusPollMs = 0;  // application thread; from OpenService on
    CIdleStatusPoller m_idlePoller{*this, m_engine, m_status};
};
