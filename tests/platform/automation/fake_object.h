// A stack-owned COM object that counts its references, for checking that automation values
// take and drop exactly the references they should.
#pragma once

#include "platform/automation/interfaces.h"

namespace qlpos::test {

class CountedObject final : public IDispatch {
  public:
    // dispatchable: whether QueryInterface answers IID_IDispatch.
    explicit CountedObject(bool dispatchable = true) : m_dispatchable(dispatchable) {}

    ULONG Refs() const { return m_refs; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || (m_dispatchable && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

  private:
    const bool m_dispatchable;
    ULONG m_refs = 0;
};

}  // namespace qlpos::test
