// The counted IUnknown part our COM objects share: a reference count that starts with the
// creator's reference and deletes the object on the last Release, and QueryInterface that
// answers IUnknown and the interfaces the object names with its Interface pointer. The count
// is atomic, since threads other than the creator's may hold references.
#pragma once

#include <atomic>

#include "platform/automation/interfaces.h"

template <class Interface>
class CUnknownImpl : public Interface {
  public:
    CUnknownImpl(const CUnknownImpl&) = delete;
    CUnknownImpl& operator=(const CUnknownImpl&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || Implements(riid)) {
            *ppv = static_cast<Interface*>(this);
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

  protected:
    CUnknownImpl() = default;
    virtual ~CUnknownImpl() = default;
    // Whether riid (other than IID_IUnknown) is answered with the Interface pointer.
    virtual bool Implements(REFIID riid) const = 0;

  private:
    std::atomic<ULONG> m_refs{1};  // the creator's reference
};
