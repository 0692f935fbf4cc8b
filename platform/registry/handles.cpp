#include "platform/registry/handles.h"

namespace qlpos::registry {

namespace {
// Predefined keys live at 0x80000000 and just above; handed-out ids step around them.
constexpr std::uintptr_t kPredefinedFirst = 0x80000000u;
constexpr std::uintptr_t kPredefinedEnd = 0x80000100u;
}  // namespace

HKEY CHandleTable::Add(const CKeyHandle& handle) {
    if (m_next >= kPredefinedFirst && m_next < kPredefinedEnd)
        m_next = kPredefinedEnd;
    const std::uintptr_t id = m_next++;
    m_entries.emplace(id, handle);
    return reinterpret_cast<HKEY>(id);
}

const CKeyHandle* CHandleTable::Find(HKEY hKey) const {
    const auto it = m_entries.find(reinterpret_cast<std::uintptr_t>(hKey));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CHandleTable::Remove(HKEY hKey) {
    return m_entries.erase(reinterpret_cast<std::uintptr_t>(hKey)) != 0;
}

}  // namespace qlpos::registry
