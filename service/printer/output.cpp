// The printer's side of its output engine and status monitoring: the entry print operations
// use, the thread control the claim and AsyncMode call, and the IOutputHost the engine and the
// status reach the object through.
#include "service/printer/service_object.h"

LONG ServiceObject::SubmitOutput(const BYTE* data, DWORD count) {
    // A synchronous send's reply sets ResultCode; the setters that submit keep theirs.
    const LONG resultCode = m_resultCode.load();
    const LONG rc = m_engine.SubmitOutput(data, count);
    m_resultCode = resultCode;
    return rc;
}

bool ServiceObject::StartOutputThread() {
    return m_engine.StartOutputThread();
}

void ServiceObject::StopOutputThread() {
    const bool sideways = SidewaysInEffect();
    m_engine.StopOutputThread();
    // Stopping clears the output, sideways printing with it: the width it may have widened
    // goes back, as at ClearOutput.
    if (sideways)
        EndSidewaysWidths();
}

bool ServiceObject::SidewaysInEffect() const {
    return (m_engine.Rotation() & ROTATION_SIDEWAYS) != 0;
}

bool ServiceObject::PageModeOpen() const {
    return m_engine.PageModeOpen();
}

void ServiceObject::ResetOutput() {
    // An open over an open object starts from AsyncMode FALSE: no thread may go on sending.
    if (m_engine.OutputThreadRunning())
        m_engine.StopOutputThread();
    m_engine.Reset();
    m_status.Reset();
    m_status.SetSensorCapabilities({m_model.capCoverSensor != 0, m_model.capRecEmptySensor != 0,
                                    m_model.capRecNearEndSensor != 0});
}

void ServiceObject::HandleStatusByte(CPort& port, BYTE status) {
    m_status.HandleStatusByte(port, status);
}

bool ServiceObject::TakeStatusBesideCard(CPort&, BYTE status) {
    return m_status.TakeStatusBesideCard(status);
}

CPort* ServiceObject::OutputPort() {
    return m_portUse.Port();
}

std::shared_ptr<void> ServiceObject::RetainOutputPort() {
    // A use of its own keeps the shared port alive after this object has given its use back;
    // it is never the use that makes the port.
    auto use = std::make_shared<CSharedPortUse>();
    if (!m_portUse.Port() ||
        use->Acquire([](DeviceConnection*) { return OPOS_E_NOEXIST; }) != OPOS_SUCCESS)
        return nullptr;
    return use;
}

void ServiceObject::SetOutputError(LONG errorLevel, WStringView errorString) {
    CLock lock(m_errorLock);
    m_errorLevel = errorLevel;
    m_errorString.assign(errorString);
}

WString ServiceObject::ErrorString() const {
    CLock lock(m_errorLock);
    return m_errorString;
}

std::shared_ptr<EventSink> ServiceObject::Sink() const {
    CLock lock(m_sinkLock);
    return m_eventSink;
}

void ServiceObject::QueueEvent(EventRecord record) {
    if (const auto sink = Sink())
        sink->QueueEvent(std::move(record));
}

void ServiceObject::RemoveOutputErrorEvents() {
    if (const auto sink = Sink())
        sink->RemoveEvents(IsOutputError);
}
