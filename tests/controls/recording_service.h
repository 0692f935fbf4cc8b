// A stand-in service object for control-object tests: answers GetIDsOfNames for any name,
// records every Invoke (method and arguments, first to last), answers by-reference
// parameters with fixed values and ServiceObjectVersion with its version, and keeps the
// event sink that OpenService hands it. It
// lets a test see exactly what a control object sends, without a service library.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/comptr.h"
#include "platform/opos/opos.h"
#include "platform/sync/mutex.h"

namespace qlpos::test {

// One argument as the service object saw it.
struct SeenArg {
    VARTYPE vt;
    LONG number = 0;      // VT_I4 / VT_BOOL value, or what a VT_BYREF|VT_I4 pointed to
    std::u16string text;  // VT_BSTR value, or what a VT_BYREF|VT_BSTR pointed to
    std::vector<std::u16string> items;  // the texts of a VT_ARRAY|VT_BSTR, first to last
    bool operator==(const SeenArg&) const = default;
};

inline SeenArg Num(LONG value) {
    return {VT_I4, value, {}, {}};
}
inline SeenArg Str(std::u16string text) {
    return {VT_BSTR, 0, std::move(text), {}};
}
inline SeenArg Bool(bool value) {
    return {VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE, {}, {}};
}
inline SeenArg Texts(std::vector<std::u16string> items) {
    return {VT_ARRAY | VT_BSTR, 0, {}, std::move(items)};
}
inline SeenArg RefNum(LONG initial) {
    return {VT_BYREF | VT_I4, initial, {}, {}};
}
inline SeenArg RefStr(std::u16string initial) {
    return {VT_BYREF | VT_BSTR, 0, std::move(initial), {}};
}

struct SeenCall {
    std::u16string method;
    std::vector<SeenArg> args;
};

class RecordingService final : public IDispatch {
  public:
    // What by-reference parameters are given back.
    static constexpr LONG kRefNumber = 7;
    static constexpr char16_t kRefText[] = u"from service";
    static constexpr LONG kResult = 42;

    static ComPtr<RecordingService> Create() {
        return ComPtr<RecordingService>::Attach(new RecordingService);
    }

    std::vector<SeenCall> calls;          // every Invoke, oldest first
    LONG openResult = OPOS_SUCCESS;       // what OpenService answers
    LONG version = 1013000;               // what GetPropertyNumber(ServiceObjectVersion) answers
    std::set<std::u16string> unknown;     // names GetIDsOfNames refuses
    IDispatch* sink = nullptr;            // the pDispatch of the last OpenService
    std::atomic<bool> overlapped{false};  // an Invoke began while another was running
    std::function<void(const SeenCall&)> onInvoke;  // run inside each Invoke, once recorded
    ULONG References() const { return m_refs.load(); }
    // The thread of every Invoke, oldest first.
    std::vector<std::thread::id> Threads() {
        CLock lock(m_threadsLock);
        return m_threads;
    }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    // IDispatch
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        const std::u16string name(names[0]);
        if (unknown.count(name)) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] == name) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        }
        m_names.push_back(name);
        ids[0] = static_cast<DISPID>(m_names.size());
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        if (id < 1 || static_cast<std::size_t>(id) > m_names.size() || flags != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        // An apartment object is entered by one call at a time; a second one here is a fault
        // of the caller (a nested call from onInvoke on the same thread is not).
        const bool nested =
            m_inside.load() > 0 && m_insideThread.load() == std::this_thread::get_id();
        if (m_inside.fetch_add(1) > 0 && !nested)
            overlapped = true;
        m_insideThread = std::this_thread::get_id();
        struct Leave {
            std::atomic<int>& inside;
            ~Leave() { --inside; }
        } leave{m_inside};
        {
            CLock lock(m_threadsLock);
            m_threads.push_back(std::this_thread::get_id());
        }
        SeenCall call{m_names[static_cast<std::size_t>(id) - 1], {}};
        for (UINT i = params->cArgs; i-- > 0;) {
            VARIANT& arg = params->rgvarg[i];
            SeenArg seen{arg.vt, 0, {}, {}};
            switch (arg.vt) {
                case VT_I4:
                    seen.number = arg.lVal;
                    break;
                case VT_BOOL:
                    seen.number = arg.boolVal;
                    break;
                case VT_BSTR:
                    seen.text = BstrView(arg.bstrVal);
                    break;
                case VT_BYREF | VT_I4:
                    seen.number = *arg.plVal;
                    *arg.plVal = kRefNumber;
                    break;
                case VT_BYREF | VT_BSTR:
                    seen.text = BstrView(*arg.pbstrVal);
                    SysReAllocString(arg.pbstrVal, kRefText);
                    break;
                case VT_DISPATCH:
                    sink = arg.pdispVal;
                    break;
                case VT_ARRAY | VT_BSTR: {
                    LONG first = 0;
                    LONG last = -1;
                    SafeArrayGetLBound(arg.parray, 1, &first);
                    SafeArrayGetUBound(arg.parray, 1, &last);
                    for (LONG i = first; i <= last; ++i) {
                        CBstr item;
                        SafeArrayGetElement(arg.parray, &i, item.ReleaseAndGetAddressOf());
                        seen.items.emplace_back(item.View());
                    }
                    break;
                }
                default:
                    break;
            }
            call.args.push_back(seen);
        }
        calls.push_back(call);
        if (onInvoke)
            onInvoke(call);
        if (!result)
            return S_OK;
        if (call.method == u"OpenService") {
            result->vt = VT_I4;
            result->lVal = openResult;
        } else if (call.method == u"GetPropertyNumber" && call.args.size() == 1 &&
                   call.args[0] == Num(PIDX_ServiceObjectVersion)) {
            result->vt = VT_I4;
            result->lVal = version;
        } else if (call.method == u"GetPropertyString") {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(u"text");
        } else if (call.method != u"SetPropertyNumber" && call.method != u"SetPropertyString") {
            result->vt = VT_I4;
            result->lVal = kResult;
        }
        return S_OK;
    }

  private:
    RecordingService() = default;
    ~RecordingService() = default;

    std::atomic<ULONG> m_refs{1};
    std::atomic<int> m_inside{0};                 // Invokes running now
    std::atomic<std::thread::id> m_insideThread;  // the thread of the latest one that began
    CMutex m_threadsLock;
    std::vector<std::thread::id> m_threads GUARDED_BY(m_threadsLock);
    std::vector<std::u16string> m_names;  // DISPID n is m_names[n - 1]
};

}  // namespace qlpos::test
