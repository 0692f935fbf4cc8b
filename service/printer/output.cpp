// The printer's entry into the output engine. Until the engine is wired in, output is
// synchronous and unbuffered: no asynchronous thread, no page-mode or sideways buffer, and
// SubmitOutput writes straight to the shared port.
#include "service/printer/service_object.h"

LONG ServiceObject::SubmitOutput(const BYTE* data, DWORD count) {
    CPort* port = m_portUse.Port();
    if (!port)
        return OPOS_E_FAILURE;
    if (count == 0)
        return OPOS_SUCCESS;
    return port->Write(data, count) == count ? OPOS_SUCCESS : OPOS_E_FAILURE;
}

bool ServiceObject::StartOutputThread() {
    return true;
}

void ServiceObject::StopOutputThread() {}

bool ServiceObject::SidewaysInEffect() const {
    return false;
}

bool ServiceObject::PageModeOpen() const {
    return false;
}
