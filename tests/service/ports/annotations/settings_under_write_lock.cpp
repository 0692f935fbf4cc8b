// Accepted: the settings go out under this port's write lock.
#include "port_writer.h"

bool CWriterPort::SendSettings(CWriterPort&) {
    CLock lock(m_writeLock);
    return SendSettingsDue(&SendAll);
}
