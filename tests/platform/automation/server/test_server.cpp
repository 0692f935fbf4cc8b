// A minimal in-process server for the automation tests: a class factory, objects that count
// themselves for DllCanUnloadNow, and an IDispatch whose names come from a type info.
#include "tests/platform/automation/server/test_server.h"

#include <atomic>

#include "platform/automation/comptr.h"
#include "platform/automation/typeinfo.h"
#include "platform/automation/unknown_impl.h"

using qlpos::test::CLSID_Calculator;
using qlpos::test::IID_ICalculator;

namespace {

// Live Calculator objects and outstanding server locks. DllCanUnloadNow reads both, and they are
// atomic because clients may create, release and lock from different threads.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

const PARAMDATA kAddParams[] = {{u"a", VT_I4}, {u"b", VT_I4}};
// The number before the dispatch flag is the parameter count and must match the table named in the
// same row. The ids are the constants Invoke compares against, so a looked-up name leads to the
// right branch.
const METHODDATA kMethods[] = {
    {u"Add", kAddParams, qlpos::test::kDispidAdd, 7, CC_CDECL, 2, DISPATCH_METHOD, VT_I4},
    {u"Name", nullptr, qlpos::test::kDispidName, 8, CC_CDECL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
};
const INTERFACEDATA kInterface = {kMethods, 2};

// Names are resolved through the type info, but calls are carried out by hand in Invoke. The
// private destructor leaves Release as the way to end an object.
class Calculator final : public CUnknownImpl<IDispatch> {
  public:
    Calculator() {
        ++g_objects;
        CreateDispatchTypeInfo(u"ICalculator", IID_ICalculator, &kInterface, 0,
                               m_typeInfo.ReleaseAndGetAddressOf());
    }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        *pctinfo = 1;
        return S_OK;
    }
    // The temporary ComPtr adds a reference and Detach hands it over, so the caller must release
    // it.
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        if (iTInfo != 0)
            return DISP_E_BADINDEX;
        *ppTInfo = ComPtr<ITypeInfo>(m_typeInfo).Detach();
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                          DISPID* rgDispId) override {
        return DispGetIDsOfNames(m_typeInfo.Get(), rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) override {
        // wFlags is a bit mask, and callers may combine method and property get, hence the test
        // with & rather than ==. A known id with the wrong flag ends in DISP_E_MEMBERNOTFOUND.
        if (dispIdMember == qlpos::test::kDispidAdd && (wFlags & DISPATCH_METHOD)) {
            if (pDispParams->cArgs != 2)
                return DISP_E_BADPARAMCOUNT;
            CVariant a, b;
            // DispGetParam counts from the left although the argument array is stored in reverse:
            // for Add(2, 3), position 0 gives 2. It also coerces to VT_I4, so the sum can read
            // lVal.
            HRESULT hr = DispGetParam(pDispParams, 0, VT_I4, &a, puArgErr);
            if (SUCCEEDED(hr))
                hr = DispGetParam(pDispParams, 1, VT_I4, &b, puArgErr);
            if (FAILED(hr))
                return hr;
            if (pVarResult) {
                // VariantInit, not VariantClear: the result may be uninitialised memory, and
                // clearing it could free a garbage pointer.
                VariantInit(pVarResult);
                pVarResult->vt = VT_I4;
                pVarResult->lVal = a.lVal + b.lVal;
            }
            return S_OK;
        }
        if (dispIdMember == qlpos::test::kDispidName && (wFlags & DISPATCH_PROPERTYGET)) {
            if (pVarResult) {
                VariantInit(pVarResult);
                pVarResult->vt = VT_BSTR;
                // The string now belongs to the caller, who frees it by clearing the result.
                pVarResult->bstrVal = SysAllocString(u"Calculator");
            }
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    ~Calculator() override { --g_objects; }
    // IID_IUnknown is absent because the base class answers it itself.
    bool Implements(REFIID riid) const override {
        return riid == IID_IDispatch || riid == IID_ICalculator;
    }

    ComPtr<ITypeInfo> m_typeInfo;
};

// One factory for the life of the library; it is not counted, as the server keeps it anyway.
class Factory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts suit a static object: nothing is ever deleted, and QueryInterface can skip
    // AddRef.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new Calculator;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the caller's reference keeps the
        // object alive; after a failed one this destroys it and g_objects falls back.
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

// extern "C" keeps the name unmangled and the visibility attribute exports it, so a host can find
// it with dlsym.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_Calculator)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // One live Calculator or one lock gives S_FALSE. A held factory pointer alone does not, as the
    // factory is not counted.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
