// CPrinterStatus: the status properties and the two roads of a status reply.
#include "service/printer/output/printer_status.h"

#include <cstdio>

#include "platform/opos/opos.h"
#include "platform/trace/trace.h"

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kPaperEmpty = 0x01;
constexpr BYTE kCoverOpen = 0x02;
constexpr BYTE kNearEnd = 0x04;

}  // namespace

void CPrinterStatus::SetSensorCapabilities(const SensorCapabilities& capabilities) {
    m_capCover = capabilities.coverSensor;
    m_capEmpty = capabilities.recEmptySensor;
    m_capNearEnd = capabilities.recNearEndSensor;
}

void CPrinterStatus::Reset() {
    // A reply kept before the reset would otherwise be handled by the next DrainPortInput as a new
    // one.
    m_besideCard = -1;
    m_coverOpen = false;
    m_recEmpty = false;
    m_recNearEnd = false;
    m_lastSyncReply = 0;
    m_answering = true;
}

// The engine decides who gets the byte: a waiting synchronous send is tried first, then a waiting
// idle query. When neither Begin call succeeds, the ring is left untouched and DrainPortInput
// meets the byte later.
void CPrinterStatus::HandleStatusByte(CPort& port, BYTE status) {
    if (!IsStatusReply(status))
        return;
    if (m_engine.BeginSyncStatusReply()) {
        // The byte leaves the ring before the send is released.
        SetSyncReply(status, [&port] { port.PopRingByte(); });
    } else if (m_engine.BeginIdleReply()) {
        UpdateStatus(status);
        port.PopRingByte();
        m_engine.EndIdleReply();
    }
}

bool CPrinterStatus::TakeStatusBesideCard(BYTE status) {
    if (!IsStatusReply(status))
        return false;
    if (m_engine.BeginSyncStatusReply()) {
        // Popping here would take one of the unfinished card bytes at the read index, not this
        // status byte.
        SetSyncReply(status, [] {});
        return true;
    }
    if (m_engine.BeginIdleReply()) {
        UpdateStatus(status);
        m_engine.EndIdleReply();
        return true;
    }
    if (!m_host.IsAsyncMode() || !m_engine.AwaitingAsyncStatus())
        return false;
    m_besideCard = status;
    return true;
}

void CPrinterStatus::SetSyncReply(BYTE status, const std::function<void()>& beforeRelease) {
    // Cover is tested first, so 0x33, with both bits set, gives OPOS_EPTR_COVER_OPEN; 0x34, near
    // end only, falls through to OPOS_SUCCESS.
    if (status & kCoverOpen) {
        m_host.SetResultCodeExtended(OPOS_EPTR_COVER_OPEN);
        m_host.SetResultCode(OPOS_E_EXTENDED);
    } else if (status & kPaperEmpty) {
        m_host.SetResultCodeExtended(OPOS_EPTR_REC_EMPTY);
        m_host.SetResultCode(OPOS_E_EXTENDED);
    } else {
        m_host.SetResultCode(OPOS_SUCCESS);
    }
    // The result, the reply byte and the status are all stored before EndSyncStatusReply lets the
    // send go on; released earlier, it could still read the previous ones.
    m_lastSyncReply = status;
    UpdateStatus(status);
    beforeRelease();
    m_engine.EndSyncStatusReply();
}

void CPrinterStatus::HandleAsyncReply(BYTE status) {
    // Late, unasked or held back by an error, a reply still shows the printer is there.
    m_host.ReportPrinterAnswer(true);
    if (m_host.IsAsyncMode() && m_host.GetState() != OPOS_S_ERROR) {
        UpdateStatus(status);
        m_engine.HandleAsyncStatusReply(status);
    }
}

void CPrinterStatus::DrainPortInput() {
    CPort* port = m_host.OutputPort();
    if (!port)
        return;
    port->PrinterNoticeTaken();
    // The exchange reads and empties the slot in one step, so a reply the reader thread stores at
    // the same moment is neither wiped nor handled twice.
    if (const int kept = m_besideCard.exchange(-1); kept >= 0)
        HandleAsyncReply(static_cast<BYTE>(kept));
    while (port->RingCount() != 0) {
        // A card reply behind the status bytes belongs to the card reader: its digits would
        // read as status replies.
        if (port->NotifyCardReader())
            return;
        const BYTE value = port->PopRingByte();
        if (value == 0)
            continue;
        // The two bytes behind ESC are dropped unseen, since one such as 0x30 would pass
        // IsStatusReply.
        if (value == kEsc) {
            port->PopRingByte();
            port->PopRingByte();
            continue;
        }
        if (!IsStatusReply(value))
            continue;
        // Outside AsyncMode, a reply that no idle query claims still goes to HandleAsyncReply,
        // where it counts only as a sign of life.
        if (m_engine.BeginIdleReply()) {
            UpdateStatus(value);
            m_engine.EndIdleReply();
        } else {
            HandleAsyncReply(value);
        }
    }
}

void CPrinterStatus::IdleQueryUnanswered() {
    // Told every time: power reporting may have counted the printer back meanwhile (enabled
    // again, a new link). Only power reporting, with PowerNotify enabled, turns the silence
    // into a StatusUpdateEvent.
    m_host.ReportPrinterAnswer(false);
    if (m_answering.exchange(false)) {
        qlpos::trace::LineOf("printer", [&] {
            return m_host.DeviceTraceName() +
                   ": the printer left an idle status request unanswered (time-out)";
        });
    }
}

void CPrinterStatus::UpdateStatus(BYTE status) {
    m_host.ReportPrinterAnswer(true);
    // A bit without its sensor is masked out: on a model with no cover sensor 0x32 leaves
    // CoverOpen FALSE, though SetSyncReply still reports the cover open for it.
    const bool cover = m_capCover.load() && (status & kCoverOpen);
    const bool empty = m_capEmpty.load() && (status & kPaperEmpty);
    const bool near = m_capNearEnd.load() && (status & kNearEnd);
    const bool answeredAgain = !m_answering.exchange(true);
    if (answeredAgain || cover != m_coverOpen.load() || empty != m_recEmpty.load() ||
        near != m_recNearEnd.load()) {
        qlpos::trace::LineOf("printer", [&] {
            char value[8];
            std::snprintf(value, sizeof value, "%02X", status);
            return m_host.DeviceTraceName() + ": status " + value +
                   (answeredAgain ? " (answering again)" : "") + ": cover " +
                   (cover ? "open" : "closed") + ", paper " +
                   (empty  ? "out"
                    : near ? "near its end"
                           : "there");
        });
    }
    // The property changes before its event is queued, so a handler reading it does not find the
    // state from before this reply.
    if (cover != m_coverOpen.load()) {
        m_coverOpen = cover;
        Raise(cover ? PTR_SUE_COVER_OPEN : PTR_SUE_COVER_OK);
    }
    // With both paper sensors, 0x30 followed by 0x35 queues only PTR_SUE_REC_EMPTY, because the
    // near-end branch stays quiet while empty. Back at 0x30 this branch leaves PTR_SUE_REC_PAPEROK
    // to the near-end branch, so it is queued once.
    if (empty != m_recEmpty.load()) {
        m_recEmpty = empty;
        if (empty) {
            Raise(PTR_SUE_REC_EMPTY);
        } else if (!m_capNearEnd.load()) {
            Raise(PTR_SUE_REC_PAPEROK);
        }
    }
    if (near != m_recNearEnd.load()) {
        m_recNearEnd = near;
        if (!near) {
            Raise(PTR_SUE_REC_PAPEROK);
        } else if (!empty) {
            Raise(PTR_SUE_REC_NEAREMPTY);
        }
    }
}

// With the device disabled the event is dropped, not kept; the property has already moved, so a
// later reply with the same bits raises nothing.
void CPrinterStatus::Raise(LONG data) {
    if (m_host.IsDeviceEnabled())
        m_host.QueueEvent(EventRecord::StatusUpdate(data));
}
