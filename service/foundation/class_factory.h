// The class factory of one coclass: every CreateInstance makes a new, independent object.
// Factories live as long as the library; their reference counts do not hold the module,
// LockServer does.
#pragma once

#include <atomic>
#include <new>

#include "service/foundation/module.h"

class CClassFactoryBase : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
    ULONG Release() override { return m_refs.fetch_sub(1) - 1; }
    HRESULT LockServer(BOOL lock) override {
        if (lock) {
            TheApp().Lock();
        } else {
            TheApp().Unlock();
        }
        return S_OK;
    }

  protected:
    ~CClassFactoryBase() = default;

  private:
    std::atomic<ULONG> m_refs{1};
};

template <class T>
class CClassFactory final : public CClassFactoryBase {
  public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T* object = nullptr;
        try {
            object = new T();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();  // the creator's reference: the caller now holds the only one
        return hr;
    }
};
