// Accepted: every touch of the field holds its lock, also across an unlocked stretch.
#include "guarded_field.h"

void CCounter::Bump() {
    CLock lock(m_lock);
    ++m_count;
    lock.Unlock();
    lock.Lock();
    (void)BumpedLocked();
}
