// The library's module object: the count of live automation objects and server locks that
// decides whether the library may be unloaded, and the class factories of the three
// coclasses. One instance per loaded library.
#pragma once

#include <atomic>

#include "platform/automation/interfaces.h"

class CQLPOSPrinterApp {
  public:
    // Every live automation object and every LockServer(TRUE) holds one lock.
    void Lock() { m_locks.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() { m_locks.fetch_sub(1, std::memory_order_acq_rel); }
    LONG LockCount() const { return m_locks.load(std::memory_order_acquire); }
    bool CanUnload() const { return LockCount() == 0; }

    // Runs once when the library is loaded: marks the class factories as registered.
    void InitInstance();
    bool FactoriesRegistered() const { return m_factoriesRegistered.load(); }

    // The factory of clsid queried for iid, or CLASS_E_CLASSNOTAVAILABLE.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv);

  private:
    std::atomic<LONG> m_locks{0};
    std::atomic<bool> m_factoriesRegistered{false};
};

// The library's single module object.
CQLPOSPrinterApp& TheApp();
