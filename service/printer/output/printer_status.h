// CPrinterStatus: the printer's cover and paper sensors as its one-byte status reply reports
// them (CoverOpen, RecEmpty, RecNearEnd, with their StatusUpdateEvents), and the two roads by
// which a reply arrives: straight from the port's reader thread to a synchronous send that
// waits for it (HandleStatusByte), or through the printer's hidden window, which drains the
// port's input ring (DrainPortInput) and hands replies in AsyncMode to the output engine.
//
// A status reply is a byte with bits 4 and 5 set: bit 0 receipt paper empty, bit 1 cover open,
// bit 2 paper near its end. A sensor counts for the properties only when the model has it.
// Between replies the properties keep the last reply's values; an enabled printer that is idle
// may be asked at an interval (idle_status.h), and a printer that leaves such a query
// unanswered is reported gone (OPOS_SUE_POWER_OFF_OFFLINE) until its next reply
// (OPOS_SUE_POWER_ONLINE). Every reply, and every idle query left unanswered, is told to the
// host for power reporting; while the host reports power itself (PowerNotify enabled), these
// two events are its to raise, with PowerState, and are not raised here.
//
// Threads. HandleStatusByte runs on the reader thread, DrainPortInput on the window thread;
// both may update the status, whose properties are atomics. SetSensorCapabilities and Reset
// belong to the application thread while no reply can arrive (OpenService). Events go through
// IOutputHost::QueueEvent, and only while DeviceEnabled is TRUE.
#pragma once

#include <atomic>
#include <functional>

#include "platform/base/wintypes.h"
#include "service/ports/port.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/output/output_host.h"

// The model's sensors (CapCoverSensor, CapRecEmptySensor, CapRecNearEndSensor).
struct SensorCapabilities {
    bool coverSensor = false;
    bool recEmptySensor = false;
    bool recNearEndSensor = false;
};

// TRUE for a status reply (bits 4 and 5 set).
constexpr bool IsStatusReply(BYTE value) {
    return (value & 0x30) == 0x30;
}

class CPrinterStatus {
  public:
    CPrinterStatus(IOutputHost& host, COutputEngine& engine) : m_host(host), m_engine(engine) {}
    CPrinterStatus(const CPrinterStatus&) = delete;
    CPrinterStatus& operator=(const CPrinterStatus&) = delete;

    // From the model file.
    void SetSensorCapabilities(const SensorCapabilities& capabilities);
    // OpenService: CoverOpen, RecEmpty and RecNearEnd FALSE.
    void Reset();

    bool CoverOpen() const { return m_coverOpen.load(); }
    bool RecEmpty() const { return m_recEmpty.load(); }
    bool RecNearEnd() const { return m_recNearEnd.load(); }
    // The reply byte the last synchronous send took (0 before the first since Reset): the
    // raw bits its result came from, whatever sensors the model has.
    BYTE LastSyncReply() const { return m_lastSyncReply.load(); }

    // Reader thread (IPortPrinterClient::HandleStatusByte of the printer). Acts only on a
    // status reply while a synchronous send waits for one: ResultCode OPOS_E_EXTENDED with
    // OPOS_EPTR_COVER_OPEN for bit 1 (whatever the sensors), else with OPOS_EPTR_REC_EMPTY for
    // bit 0, else OPOS_SUCCESS; the status updated; the first unread byte taken from the ring;
    // the send released. A reply an idle status query waits for updates the status and is
    // taken from the ring the same way. Any other byte stays in the ring for the window.
    void HandleStatusByte(CPort& port, BYTE status);
    // Reader thread (IPortPrinterClient::TakeStatusBesideCard): a status reply that came alone
    // while unfinished card bytes lie at the ring's read index. A waiting synchronous send
    // or idle status query takes it as HandleStatusByte would (nothing is taken from the ring);
    // in AsyncMode, while the output thread waits for a reply, it is kept for the next
    // DrainPortInput. FALSE when nobody waits for a reply.
    bool TakeStatusBesideCard(BYTE status);
    // Window thread (WM_USER + 1): consumes the ring byte by byte until it is empty. Zero bytes
    // are skipped, ESC takes the two bytes after it along, a status reply is handled in
    // AsyncMode while State is not error (status updated, then the engine's job rule) or as
    // the reply to an idle status query (status updated), and every other byte is discarded.
    void DrainPortInput();
    // An idle status query got no reply in time: told to power reporting (which raises the
    // power events while PowerNotify is enabled, and only then) and said in the trace once,
    // until a reply comes again.
    void IdleQueryUnanswered();
    // FALSE from an unanswered idle query until the next reply.
    bool Answering() const { return m_answering.load(); }
    // Sets the properties from a reply and queues their StatusUpdateEvents (a printer that
    // answers again is told to power reporting first): cover open 11 /
    // ok 12; paper empty 24; near end 25 (not while empty); paper ok 26 when near end goes, or
    // when empty goes on a model without a near-end sensor.
    void UpdateStatus(BYTE status);

  private:
    void Raise(LONG data);
    // A synchronous send's reply: ResultCode and the status set; the send is released.
    void SetSyncReply(BYTE status, const std::function<void()>& beforeRelease);
    // A reply on the window thread in AsyncMode.
    void HandleAsyncReply(BYTE status);

    IOutputHost& m_host;
    COutputEngine& m_engine;
    std::atomic<bool> m_capCover{false};
    std::atomic<bool> m_capEmpty{false};
    std::atomic<bool> m_capNearEnd{false};
    std::atomic<bool> m_coverOpen{false};
    std::atomic<bool> m_recEmpty{false};
    std::atomic<bool> m_recNearEnd{false};
    std::atomic<BYTE> m_lastSyncReply{0};
    // FALSE once an idle query went unanswered, TRUE again with the next reply.
    std::atomic<bool> m_answering{true};
    // A reply kept by TakeStatusBesideCard for the window thread; -1 when none.
    std::atomic<int> m_besideCard{-1};
};
