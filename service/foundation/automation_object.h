// The automation side of a service object: reference counting, QueryInterface for IUnknown,
// IDispatch and the object's own dispatch interface id, and IDispatch driven by the
// interface's dispatch table. A live object holds one module lock; the last Release deletes
// it. Objects are apartment-threaded: every call comes from the thread that created them,
// but reference counts are atomic since worker threads may hold references.
#pragma once

#include "platform/automation/unknown_impl.h"
#include "service/foundation/interface_tables.h"
#include "service/foundation/module.h"

template <class I>
class CAutomationObject : public CUnknownImpl<IDispatch>, public I {
  public:
    CAutomationObject() { TheApp().Lock(); }
    ~CAutomationObject() override { TheApp().Unlock(); }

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
    bool Implements(REFIID riid) const override {
        return riid == IID_IDispatch || riid == Table().Iid();
    }
};
