// The automation side of a service object: reference counting, QueryInterface for IUnknown,
// IDispatch and the object's own dispatch interface id, and IDispatch driven by the
// interface's dispatch table. A live object holds one module lock; the last Release deletes
// it. Objects are apartment-threaded: every call comes from the thread that created them,
// but reference counts are atomic since worker threads may hold references.
#pragma once

#include <atomic>

#include "service/foundation/interface_tables.h"
#include "service/foundation/module.h"

template <class I>
class CAutomationObject : public IDispatch, public I {
  public:
    CAutomationObject() { TheApp().Lock(); }
    CAutomationObject(const CAutomationObject&) = delete;
    CAutomationObject& operator=(const CAutomationObject&) = delete;
    virtual ~CAutomationObject() { TheApp().Unlock(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Table().Iid()) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        return Table().GetTypeInfo(info);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (riid != GUID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids)
            return E_POINTER;
        return Table().GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO*, UINT* argErr) override {
        if (riid != GUID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        try {
            return Table().Invoke(*this, dispid, flags, params, result, argErr);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    static const CDispatchTable<I>& Table() { return DispatchOf<I>::Table(); }

  private:
    std::atomic<ULONG> m_refs{1};  // the creator's reference
};
