// Refused: the field is written in the stretch where the lock was let go.
#include "guarded_field.h"

void CCounter::Bump() {
    CLock lock(m_lock);
    lock.Unlock();
    ++m_count;
}
