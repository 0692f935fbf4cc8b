// The application's side of OPOS events: the five event callbacks a control object raises,
// and the dispatch object (the control object's event sink) through which a service object
// delivers them.
//
// Threads. A service object calls the sink from its own delivery thread, so every callback
// runs on that thread, never on the application's thread, and callbacks of one device come
// one at a time in the order the service object delivers them. A callback must not call back
// into its control object (the service objects expect every call from the thread that
// opened them) and must not wait for the application's thread: hand the work over instead
// (a queue, PostThreadMessageW to the application's thread).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/automation/comptr.h"
#include "platform/automation/unknown_impl.h"
#include "platform/opos/opos.h"

namespace opos {

// The application's event handlers; an empty member means the event is not wanted.
struct Events {
    // Input data is ready; status is the event's Status argument.
    std::function<void(Long status)> DataEvent;
    // A service-specific event; data and text may be changed and go back to the service.
    std::function<void(Long eventNumber, Long& data, std::u16string& text)> DirectIOEvent;
    // An error; errorResponse holds the service object's preset answer (OPOS_ER_RETRY,
    // OPOS_ER_CLEAR or OPOS_ER_CONTINUEINPUT) and what the handler leaves in it is returned.
    std::function<void(Long resultCode, Long resultCodeExtended, Long errorLocus,
                       Long& errorResponse)>
        ErrorEvent;
    // Asynchronous output outputId has completed.
    std::function<void(Long outputId)> OutputCompleteEvent;
    // A status change; status is the event's Data argument.
    std::function<void(Long status)> StatusUpdateEvent;
};

// DISPIDs of the methods a service object calls on the sink.
constexpr DISPID DISPID_SOData = 1;
constexpr DISPID DISPID_SODirectIO = 2;
constexpr DISPID DISPID_SOError = 3;
constexpr DISPID DISPID_SOOutputComplete = 4;
constexpr DISPID DISPID_SOStatusUpdate = 5;

// The event sink: an IDispatch answering GetIDsOfNames for "SOData", "SODirectIO",
// "SOError", "SOOutputComplete" and "SOStatusUpdate" (case-insensitive) and Invoke of them
// as methods with positional arguments, from any thread. By-reference arguments
// ("SODirectIO"'s pData and pString, "SOError"'s pErrorResponse) must be VT_BYREF|VT_I4 and
// VT_BYREF|VT_BSTR; by-value ones are coerced to long. A callback that throws is caught here
// and reported to the caller as DISP_E_EXCEPTION: nothing unwinds into a service object.
//
// A control object creates one sink per Open and disconnects it after CloseService has
// returned. Reference counted as COM objects are; the service object borrows it without a
// reference.
class CEventDispatch final : public CUnknownImpl<IDispatch> {
  public:
    // A new sink (one reference, for the caller) that raises handlers' callbacks.
    static ComPtr<CEventDispatch> Create(std::shared_ptr<const Events> handlers);

    // Replaces the handlers; callbacks already running finish with the old ones.
    void SetHandlers(std::shared_ptr<const Events> handlers);
    // From now on calls raise nothing. Returns once no callback is running on another
    // thread; a callback running on the calling thread itself (a handler that disconnects)
    // is not waited for. Idempotent.
    void Disconnect();

    // IDispatch
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override;

  private:
    explicit CEventDispatch(std::shared_ptr<const Events> handlers);
    ~CEventDispatch() override = default;
    bool Implements(REFIID riid) const override { return riid == IID_IDispatch; }

    // Registers a callback about to run; null when disconnected (then nothing may run).
    std::shared_ptr<const Events> Enter();
    void Leave();
    HRESULT Raise(DISPID member, DISPPARAMS* params, UINT* puArgErr);

    std::mutex m_lock;                         // guards the three fields below
    std::condition_variable m_idle;            // notified when m_running drops
    std::shared_ptr<const Events> m_handlers;  // what callbacks are raised on
    bool m_connected = true;                   // false once Disconnect has begun
    int m_running = 0;                         // callbacks running now, on any thread
};

}  // namespace opos
