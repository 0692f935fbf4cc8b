// Refused: the field is written without its lock.
#include "guarded_field.h"

void CCounter::Bump() {
    ++m_count;
}
