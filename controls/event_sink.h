// The dispatch object through which a service object delivers a control object's events (the
// control object's event sink), kept inside the package: applications see only the handlers
// of controls/events.h.
//
// Threads. A service object calls the sink from its own delivery thread, so every callback
// runs on that thread, and callbacks of one device come one at a time in the order the
// service object delivers them.
#pragma once

#include <condition_variable>
#include <memory>

#include "controls/events.h"
#include "platform/automation/comptr.h"
#include "platform/automation/unknown_impl.h"
#include "platform/sync/mutex.h"

namespace opos {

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
    // is not waited for. While it waits, messages sent to the calling thread are handled (a
    // handler's call carried to the host thread that disconnects). Idempotent.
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

    CMutex m_lock;
    std::condition_variable m_idle;  // notified when m_running drops
    // What callbacks are raised on.
    std::shared_ptr<const Events> m_handlers GUARDED_BY(m_lock);
    bool m_connected GUARDED_BY(m_lock) = true;  // false once Disconnect has begun
    int m_running GUARDED_BY(m_lock) = 0;        // callbacks running now, on any thread
};

}  // namespace opos
