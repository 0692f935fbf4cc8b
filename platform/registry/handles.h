// Open key handles. An HKEY is an id into this table, never a pointer, so a closed or stale
// handle is recognised and refused instead of reaching freed memory. Ids are never reused
// within a process, so a handle closed by one thread cannot come back as another key.
// The table is not locked itself: CRegStore owns it and uses it only under its own lock.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/registry/registry.h"

namespace qlpos::registry {

struct CKeyHandle {
    std::int64_t keyId;  // row of the key in the store
    REGSAM access;       // rights it was opened with
};

class CHandleTable {
  public:
    HKEY Add(const CKeyHandle& handle);
    // The entry of an open handle, or null for an unknown or closed one.
    const CKeyHandle* Find(HKEY hKey) const;
    bool Remove(HKEY hKey);
    void Clear() { m_entries.clear(); }

  private:
    std::unordered_map<std::uintptr_t, CKeyHandle> m_entries;
    std::uintptr_t m_next = 0x1000;  // the next id to hand out
};

}  // namespace qlpos::registry
