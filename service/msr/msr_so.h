// CMsrSO: the OPOS MSR service object for the magnetic stripe reader built into a receipt
// printer. It arms the reader through the printer's connection and turns the card data the
// printer sends back into data events and card properties.
//
// The object is split by job: msr_so.cpp (open, claim, release, close, check health),
// msr_properties.cpp (the property table, its setters and the card properties) and
// msr_input.cpp (arming, card replies, the event queue's MSR rules, ClearInput).
#pragma once

#include <atomic>
#include <memory>
#include <span>

#include "platform/sync/mutex.h"
#include "service/foundation/event_sink.h"
#include "service/foundation/service_object_base.h"
#include "service/msr/track_decoding.h"
#include "service/ports/shared_port.h"

// Posted to the MSR's window when the shared port has made its link to the printer again.
constexpr UINT WM_MSR_LINK_BACK = WM_USER + 3;

// Threads. Methods are called on the thread that opened the device, which owns the hidden
// window (user data: the CMsrSO) and must dispatch its messages while the device is open: card
// replies are taken there (WM_USER + 1), a CLEAR answer is finished there (WM_USER + 2), and
// the reader is armed again there when the port has made a lost link again (WM_USER + 3).
// The port tells of its link on its own threads (LinkChanged, for power reporting).
// The event delivery thread runs the IEventSinkOwner hooks: it loads the card properties and
// counts DataCount and DataEventEnabled down. The fields these threads share are atomic; the
// card properties are behind m_cardLock and read as copies. Card data is never logged or put
// into a text of an error; its buffers are zeroed when they are cleared or freed, and those
// that hold it for longer than a call lie on secure pages (platform/base/secure_memory.h).
class CMsrSO : public CServiceObjectBase<IMsrSO>,
               private IEventSinkOwner,
               private IPortLinkObserver {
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
    LONG ClearInput() override;
    LONG ClearInputProperties() override;
    LONG RetrieveCardProperty(BSTR Name, BSTR* pValue) override;
    LONG UpdateKey(BSTR Key, BSTR KeyName) override;

    // Stubs.
    LONG WriteTracks(const VARIANT&, LONG) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG AuthenticateDevice(BSTR) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG DeauthenticateDevice(BSTR) override { return SetResult(OPOS_E_ILLEGAL); }
    LONG RetrieveDeviceAuthenticationData(BSTR*) override { return SetResult(OPOS_E_ILLEGAL); }

    // How long a card reply may take beyond WaitTime to arrive whole before what came of it is
    // read as it is (a three-track reply takes about 235 ms at 9600 baud).
    static constexpr DWORD kReplyGraceMs = 1000;

  private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Lifecycle steps (msr_so.cpp).
    bool TryClaimPort(DWORD connectLimitMs) override;
    void GiveUpClaim() override;
    LONG OnRelease() override;
    void ReturnPortOpen() override;
    void OnReleased() override;
    void OnClose() override;
    void OnClosed() override;
    void LeavePort() override;
    void ResetMsrProperties();
    // Power reporting: the port's link as it changes (any thread), and the events, queued
    // while enabled.
    void LinkChanged(CPort&, bool up) override { PowerLinkChanged(up); }
    void QueuePowerEvent(LONG data) override;
    // The interactive check health: dialog 5012 on the calling thread; FALSE when it cannot
    // be shown.
    bool RunCheckHealthDialog();
    std::shared_ptr<EventSink> Sink() const;

    // Card reading (msr_input.cpp).
    // WM_USER + 1: a card reply starts at the ring's read index. Waits (bounded) for it to be
    // whole, takes it and processes it.
    void OnPortData();
    // WM_USER + 2: the application answered an input error with OPOS_ER_CLEAR.
    void OnErrorResponse(LONG response);
    void ProcessCardData(std::span<const BYTE> reply);
    void QueueDataEvent(DWORD lengths, CSecureBytes block);
    void QueueErrorEvent(LONG resultCode, LONG extended, LONG locus, CSecureBytes block);
    // WM_USER + 3: the port has made its link to the printer again. A printer that was
    // unplugged or switched off has forgotten its read mode: an enabled reader is armed again.
    void OnLinkBack();
    // DeviceEnabled's setter: ESC M n when it turns on, 0x04 when it turns off.
    void SetDeviceEnabled(LONG number);
    void SetDataEventEnabled(bool enabled);
    void SendReadModeCommand();
    void SendDisarm();
    // Clears the port's input ring when the card reader is its only consumer; beside a
    // printer takes only a card reply waiting at the read index. What is taken is zeroed.
    void DiscardInput();
    void ClearCardProperties();

    // IEventSinkOwner (delivery thread; msr_input.cpp).
    bool ReadyFor(const EventRecord& record) const override;
    void BeforeDelivery(const EventRecord& record) override;
    bool ClearedBy(const EventRecord& record) const override { return IsInputEvent(record); }
    void OnCleared() override { m_dataCount = 0; }
    bool PostsErrorResponse(LONG response) const override { return response == OPOS_ER_CLEAR; }

    // Properties the delivery and window threads read or change, shared without a lock.
    // Set by the application (the setter, OpenService); cleared by the delivery thread as it
    // delivers a data event; read there to hold input events back (ReadyFor).
    std::atomic<bool> m_dataEventEnabled{false};
    // Set by the application; read on the window's thread as a card is queued.
    std::atomic<bool> m_autoDisable{false};
    // Raised on the window's thread as a card is queued, lowered by the delivery thread as it
    // is delivered, zeroed by ClearInput and OpenService on the application thread.
    std::atomic<LONG> m_dataCount{0};
    // Set by the application; read by the delivery thread as it loads the tracks.
    std::atomic<LONG> m_parseDecodeData{1};
    // Set by the application; read on the window's thread as the reader is armed and a card
    // judged.
    std::atomic<LONG> m_tracksToRead{7};
    // Set by the application (the setter, OpenService, check health); read on the window's
    // thread as a card is judged.
    std::atomic<LONG> m_errorReportingType{MSR_ERT_CARD};
    // Application thread only.
    LONG m_decodeData = 1;
    LONG m_dataEncryptionAlgorithm = MSR_DE_NONE;
    WString m_writeCardType = u"BANK";

    // The card, loaded by the delivery thread and read by the application (and the check
    // health dialog) as copies; on secure pages, kept out of core dumps.
    mutable CMutex m_cardLock;
    const std::unique_ptr<CCardProperties> m_card PT_GUARDED_BY(m_cardLock) =
        std::make_unique<CCardProperties>();

    // From the entry, at OpenService; application thread only.
    LONG m_readerType = 1;   // 1: tracks 1, 2 and 3; 2: tracks 2 and 3 (DeviceTrack 1)
    DWORD m_waitTime = 100;  // ms between the first card byte and parsing (100 when missing)
    WString m_connPrinter;   // printer entry that makes the shared port when none exists

    // While the object is claimed: tells its window when the shared port's link is back.
    class CLinkWatch final : public IPortLinkObserver {
      public:
        // Application thread: starts watching port for window; Stop ends it (waiting for a
        // call in progress). Watching again first stops the watch before.
        void Watch(CPort* port, HWND window);
        void Stop();
        // The port's thread: posts WM_USER + 3 to the window when up.
        void LinkChanged(CPort& port, bool up) override;

      private:
        CPort* m_port = nullptr;  // application thread only
        std::atomic<HWND> m_window{nullptr};
    };

    HWND m_window = nullptr;  // from OpenService to CloseService
    CSharedPortUse m_portUse;
    CLinkWatch m_linkWatch;
    // From OpenService to CloseService; the dialog's and other threads read it too (Sink()).
    mutable CMutex m_sinkLock;
    std::shared_ptr<EventSink> m_eventSink GUARDED_BY(m_sinkLock);
};
