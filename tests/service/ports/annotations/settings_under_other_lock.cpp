// Refused: the settings go out under another port's write lock.
#include "port_writer.h"

bool CWriterPort::SendSettings(CWriterPort& other) {
    CLock lock(other.m_writeLock);
    return SendSettingsDue(&SendAll);
}
