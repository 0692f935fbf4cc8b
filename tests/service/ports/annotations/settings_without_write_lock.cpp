// Refused: a write sends the remembered settings without the write lock.
#include "port_writer.h"

bool CWriterPort::SendSettings(CWriterPort&) {
    return SendSettingsDue(&SendAll);
}
