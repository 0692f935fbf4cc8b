// Refused: a function that needs the lock is called without it.
#include "guarded_field.h"

void CCounter::Bump() {
    (void)BumpedLocked();
}
