#include "controls/event_sink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "platform/window/window.h"

namespace opos {
namespace {

// A message filter that lets nothing out of the queue: peeking with it only handles the
// messages other threads send to this one.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);
constexpr UINT kNoMessage = WM_USER + 0x7FFF;

// argCount is the exact count Invoke demands, which lets Raise address its arguments by fixed
// position.
struct EventMethod {
    DISPID id;
    std::u16string_view name;
    UINT argCount;
};
constexpr std::array<EventMethod, 5> kEventMethods = {{
    {DISPID_SOData, u"SOData", 1},
    {DISPID_SODirectIO, u"SODirectIO", 3},
    {DISPID_SOError, u"SOError", 4},
    {DISPID_SOOutputComplete, u"SOOutputComplete", 1},
    {DISPID_SOStatusUpdate, u"SOStatusUpdate", 1},
}};

// Folds ASCII letters only, independent of locale; that suffices because the names in
// kEventMethods are plain ASCII.
constexpr char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

const EventMethod* FindMethod(DISPID id) {
    auto it = std::ranges::find(kEventMethods, id, &EventMethod::id);
    return it == kEventMethods.end() ? nullptr : &*it;
}

// The sinks whose callbacks run on this thread, innermost last: Disconnect must not wait
// for a callback it is itself called from.
thread_local std::vector<const CEventDispatch*> t_callbacks;

// A by-value long argument at position (0 = first), coerced as COM coerces.
HRESULT LongArg(DISPPARAMS* params, UINT position, LONG* value, UINT* puArgErr) {
    CVariant converted;
    // DispGetParam counts from the first argument and handles COM's reversed array itself, unlike
    // RefArg below.
    HRESULT hr = DispGetParam(params, position, VT_I4, &converted, puArgErr);
    if (FAILED(hr))
        return hr;
    *value = converted.lVal;
    return S_OK;
}

// A by-reference argument at position, which must be exactly VT_BYREF | base with a target.
HRESULT RefArg(DISPPARAMS* params, UINT position, VARTYPE base, VARIANT** arg, UINT* puArgErr) {
    // rgvarg holds the arguments last first, so with three arguments position 1 is index 1 and
    // position 2 is index 0. The position must be below cArgs or the unsigned subtraction wraps;
    // Invoke's count check ensures that.
    const UINT index = params->cArgs - 1 - position;
    VARIANT& candidate = params->rgvarg[index];
    if (candidate.vt != (VT_BYREF | base) || candidate.byref == nullptr) {
        // The caller is told the index within rgvarg, not the position counted from the first
        // argument.
        if (puArgErr)
            *puArgErr = index;
        return DISP_E_TYPEMISMATCH;
    }
    *arg = &candidate;
    return S_OK;
}

}  // namespace

ComPtr<CEventDispatch> CEventDispatch::Create(std::shared_ptr<const Events> handlers) {
    return ComPtr<CEventDispatch>::Attach(new CEventDispatch(std::move(handlers)));
}

CEventDispatch::CEventDispatch(std::shared_ptr<const Events> handlers)
    : m_handlers(std::move(handlers)) {}

void CEventDispatch::SetHandlers(std::shared_ptr<const Events> handlers) {
    CLock lock(m_lock);
    if (m_connected)
        m_handlers = std::move(handlers);
}

void CEventDispatch::Disconnect() {
    const auto own = std::ranges::count(t_callbacks, this);
    std::shared_ptr<const Events> released;
    CLock lock(m_lock);
    m_connected = false;
    // What the handlers captured is let go once the running callbacks are done with it.
    released = std::move(m_handlers);
    // A running handler may be waiting for a call it carried to this thread (the host thread
    // closing a hosted control object): calls sent to this thread are taken meanwhile, as a
    // modal loop takes them, or the two would wait for each other.
    constexpr auto kTurn = std::chrono::milliseconds(5);
    while (
        !m_idle.wait_for(lock.Std(), kTurn, [&]() REQUIRES(m_lock) { return m_running <= own; })) {
        lock.Unlock();
        MSG msg;
        PeekMessageW(&msg, kThreadMessagesOnly, kNoMessage, kNoMessage, PM_NOREMOVE);
        lock.Lock();
    }
}

std::shared_ptr<const Events> CEventDispatch::Enter() {
    CLock lock(m_lock);
    if (!m_connected || !m_handlers)
        return nullptr;
    ++m_running;
    t_callbacks.push_back(this);
    return m_handlers;
}

void CEventDispatch::Leave() {
    t_callbacks.pop_back();
    CLock lock(m_lock);
    --m_running;
    m_idle.notify_all();
}

HRESULT CEventDispatch::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT CEventDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo)
        *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT CEventDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                      DISPID* rgDispId) {
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (cNames == 0 || !rgszNames || !rgDispId)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    rgDispId[0] = DISPID_UNKNOWN;
    if (rgszNames[0]) {
        for (const EventMethod& method : kEventMethods) {
            if (EqualNoCase(method.name, rgszNames[0]))
                rgDispId[0] = method.id;
        }
    }
    if (rgDispId[0] == DISPID_UNKNOWN)
        hr = DISP_E_UNKNOWNNAME;
    // Events take positional arguments only: no parameter name is known.
    for (UINT i = 1; i < cNames; ++i) {
        // Asking for parameter names makes the whole call return DISP_E_UNKNOWNNAME, yet
        // rgDispId[0] still holds the identifier of a known event.
        rgDispId[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CEventDispatch::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                               DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                               UINT* puArgErr) {
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    const EventMethod* method = FindMethod(dispIdMember);
    // wFlags is a bit mask, so a method call combined with DISPATCH_PROPERTYGET is accepted too.
    if (!method || !(wFlags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!pDispParams)
        return E_INVALIDARG;
    if (pDispParams->cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (pDispParams->cArgs != method->argCount || !pDispParams->rgvarg)
        return DISP_E_BADPARAMCOUNT;
    if (pVarResult)
        VariantInit(pVarResult);

    // A handler may disconnect and drop the control object's reference; this one keeps the
    // sink alive until the call has unwound.
    const ComPtr<CEventDispatch> self(this);
    const HRESULT hr = Raise(dispIdMember, pDispParams, puArgErr);
    // Only a throwing handler gets here with this code; the text fields stay null, so the caller
    // has no strings to free.
    if (hr == DISP_E_EXCEPTION && pExcepInfo) {
        *pExcepInfo = EXCEPINFO{};
        pExcepInfo->scode = E_FAIL;
    }
    return hr;
}

HRESULT CEventDispatch::Raise(DISPID member, DISPPARAMS* params, UINT* puArgErr) {
    // Arguments are checked before anything is raised, so a malformed call changes nothing.
    LONG first = 0;
    // All five events start with a long, so it is converted before the cases part.
    HRESULT hr = LongArg(params, 0, &first, puArgErr);
    if (FAILED(hr))
        return hr;
    LONG second = 0, third = 0;
    VARIANT* refLong = nullptr;
    VARIANT* refString = nullptr;
    if (member == DISPID_SODirectIO) {
        if (FAILED(hr = RefArg(params, 1, VT_I4, &refLong, puArgErr)) ||
            FAILED(hr = RefArg(params, 2, VT_BSTR, &refString, puArgErr)))
            return hr;
    } else if (member == DISPID_SOError) {
        if (FAILED(hr = LongArg(params, 1, &second, puArgErr)) ||
            FAILED(hr = LongArg(params, 2, &third, puArgErr)) ||
            FAILED(hr = RefArg(params, 3, VT_I4, &refLong, puArgErr)))
            return hr;
    }

    // Entered only after the arguments have passed; a disconnected sink answers S_OK without
    // raising anything.
    const std::shared_ptr<const Events> handlers = Enter();
    if (!handlers)
        return S_OK;
    // Leave runs on return and on exception alike. Without it m_running would stay raised and a
    // later Disconnect on another thread would wait forever.
    struct Running {
        CEventDispatch* sink;
        ~Running() { sink->Leave(); }
    } running{this};

    try {
        switch (member) {
            case DISPID_SOData:
                if (handlers->DataEvent)
                    handlers->DataEvent(first);
                break;
            case DISPID_SODirectIO:
                if (handlers->DirectIOEvent) {
                    // The handler changes local copies that are written back after it returns, so
                    // one that throws leaves the caller's values as they were.
                    Long data = *refLong->plVal;
                    std::u16string text(BstrView(*refString->pbstrVal));
                    handlers->DirectIOEvent(first, data, text);
                    *refLong->plVal = data;
                    // The caller's BSTR is reallocated only if the text changed, and the caller
                    // goes on owning whatever pbstrVal then points to.
                    if (text != BstrView(*refString->pbstrVal))
                        SysReAllocStringLen(refString->pbstrVal, text.data(),
                                            static_cast<UINT>(text.size()));
                }
                break;
            case DISPID_SOError:
                if (handlers->ErrorEvent) {
                    Long response = *refLong->plVal;
                    handlers->ErrorEvent(first, second, third, response);
                    *refLong->plVal = response;
                }
                break;
            case DISPID_SOOutputComplete:
                if (handlers->OutputCompleteEvent)
                    handlers->OutputCompleteEvent(first);
                break;
            case DISPID_SOStatusUpdate:
                if (handlers->StatusUpdateEvent)
                    handlers->StatusUpdateEvent(first);
                break;
        }
    } catch (...) {
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

}  // namespace opos
