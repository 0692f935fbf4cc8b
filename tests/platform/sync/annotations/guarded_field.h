// A field guarded by a CMutex, for the thread_safety tests: each .cpp beside this header
// touches it one way, and clang's -Wthread-safety -Werror accepts or refuses that file.
#pragma once

#include "platform/sync/mutex.h"

class CCounter {
  public:
    void Bump() EXCLUDES(m_lock);
    int BumpedLocked() const REQUIRES(m_lock) { return m_count; }

    mutable CMutex m_lock;
    int m_count GUARDED_BY(m_lock) = 0;
};
