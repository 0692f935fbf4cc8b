// CMsrSO's card reading: arming and disarming the reader (armed again when the printer's link
// comes back), the card reply taken whole from the
// shared port's ring on the window's thread, the data and error events it becomes, and the
// queue's MSR rules on the delivery thread (DataEventEnabled holds input back; the card
// properties are loaded just before the call; CLEAR purges the input).
#include <string>

#include "platform/trace/trace.h"
#include "service/msr/card_reply.h"
#include "service/msr/msr_so.h"

void CMsrSO::SetDeviceEnabled(LONG number) {
    if (!m_claimed) {
        SetResult(OPOS_E_NOTCLAIMED);
        return;
    }
    if (number != 0 && !m_deviceEnabled) {
        m_deviceEnabled = true;
        SendReadModeCommand();
        const CPort* port = m_portUse.Port();
        m_power.Enabled(port && port->LinkUp());
    } else if (number == 0 && m_deviceEnabled) {
        m_deviceEnabled = false;
        SendDisarm();
    }
}

void CMsrSO::SetDataEventEnabled(bool enabled) {
    m_dataEventEnabled = enabled;
    if (enabled) {
        if (auto sink = Sink())
            sink->OwnerChanged();
    }
}

void CMsrSO::SendReadModeCommand() {
    const std::optional<BYTE> n = ReadModeByte(m_tracksToRead, m_readerType);
    CPort* port = m_portUse.Port();
    if (!n || !port)
        return;
    const BYTE command[] = {0x1B, 'M', *n};
    port->Write(command, sizeof command);
}

void CMsrSO::OnLinkBack() {
    if (m_deviceEnabled)
        SendReadModeCommand();
}

void CMsrSO::CLinkWatch::Watch(CPort* port, HWND window) {
    Stop();
    m_window = window;
    m_port = port;
    m_port->AddLinkObserver(this);
}

void CMsrSO::CLinkWatch::Stop() {
    if (!m_port)
        return;
    m_port->RemoveLinkObserver(this);
    m_port = nullptr;
    m_window = nullptr;
}

void CMsrSO::CLinkWatch::LinkChanged(CPort&, bool up) {
    if (up)
        PostMessageW(m_window.load(), WM_MSR_LINK_BACK, 0, 0);
}

void CMsrSO::SendDisarm() {
    if (CPort* port = m_portUse.Port())
        port->Write(&kMsrDisarm, 1);
}

void CMsrSO::DiscardInput() {
    CPort* port = m_portUse.Port();
    if (!port || port->ClearRingWithoutPrinter())
        return;
    // Beside a printer only the card reply goes: the rest of the ring is the printer's.
    CSecureBytes reply;
    port->TakeCardReply(&reply);
    SecureWipe(&reply);
}

void CMsrSO::OnPortData() {
    CPort* port = m_portUse.Port();
    if (!port)
        return;
    port->MsrNoticeTaken();
    if (port->PeekRing(0) != kCardStx)
        return;  // taken already (a piece that came while the reply was being read)
    // A slow link brings a reply in pieces: it is read once its LF has come, or as it is when
    // that takes longer than WaitTime and a grace.
    port->WaitForCardReply(m_waitTime + kReplyGraceMs);
    CSecureBytes reply;
    port->TakeCardReply(&reply);
    const bool enabled = m_deviceEnabled.load();
    ProcessCardData(reply);
    SecureWipe(&reply);
    // A reply while disabled is discarded with whatever input came along with it.
    if (!enabled)
        DiscardInput();
}

void CMsrSO::ProcessCardData(std::span<const BYTE> reply) {
    if (!m_deviceEnabled)
        return;  // a card read while disarmed leaves no trace
    const LONG locus = m_dataCount > 0 ? OPOS_EL_INPUT_DATA : OPOS_EL_INPUT;
    const LONG tracksToRead = m_tracksToRead.load();
    TrackBlock parsed = ParseTrackFields(reply, tracksToRead);
    const CardOutcome outcome = JudgeCard(parsed.lengths, tracksToRead, m_errorReportingType);
    // Lengths and the outcome only (a track's field length is 0 when it was not read): the
    // tracks themselves never go into the trace.
    qlpos::trace::LineOf("msr", [&] {
        std::string text = TraceName() + ": card read, reply of " + std::to_string(reply.size()) +
                           " bytes, track fields";
        for (int track = 0; track < 3; ++track)
            text +=
                (track == 0 ? " " : "/") + std::to_string((parsed.lengths >> (8 * track)) & 0xFF);
        return text + (outcome.data ? ": DataEvent"
                                    : ": ErrorEvent " + std::to_string(outcome.resultCode) + "/" +
                                          std::to_string(outcome.extended));
    });
    if (outcome.data) {
        QueueDataEvent(parsed.lengths, std::move(parsed.block));
    } else {
        CSecureBytes block;
        if (outcome.carriesBlock)
            block = std::move(parsed.block);
        QueueErrorEvent(outcome.resultCode, outcome.extended, locus, std::move(block));
    }
    SecureWipe(&parsed.block);
    m_deviceEnabled = false;
}

void CMsrSO::QueueDataEvent(DWORD lengths, CSecureBytes block) {
    auto sink = Sink();
    if (!m_deviceEnabled || !sink)
        return;
    if (m_autoDisable)
        m_deviceEnabled = false;
    ++m_dataCount;
    if (!sink->QueueEvent(EventRecord::Data(static_cast<LONG>(lengths), std::move(block))))
        --m_dataCount;
}

void CMsrSO::QueueErrorEvent(LONG resultCode, LONG extended, LONG locus, CSecureBytes block) {
    auto sink = Sink();
    if (!m_deviceEnabled || !sink)
        return;
    m_state = OPOS_S_ERROR;
    // With data pending the application hears of the error first (input data), then gets the
    // pending data, then the error itself.
    if (locus == OPOS_EL_INPUT_DATA)
        sink->QueueEventAheadOfData(EventRecord::Error(resultCode, extended, OPOS_EL_INPUT_DATA));
    sink->QueueEvent(EventRecord::Error(resultCode, extended, OPOS_EL_INPUT, std::move(block)));
}

void CMsrSO::OnErrorResponse(LONG response) {
    if (response != OPOS_ER_CLEAR)
        return;
    DiscardInput();
    ClearCardProperties();
    m_state = OPOS_S_IDLE;
}

LONG CMsrSO::ClearInput() {
    if (!m_claimed)
        return SetResult(OPOS_E_NOTCLAIMED);
    DiscardInput();
    ClearCardProperties();
    if (auto sink = Sink())
        sink->RemoveEvents(IsInputEvent);
    m_dataCount = 0;
    m_state = OPOS_S_IDLE;
    return SetResult(OPOS_SUCCESS);
}

bool CMsrSO::ReadyFor(const EventRecord& record) const {
    // Input waits for the application to ask for it; other records (none yet) go at once.
    if (IsInputEvent(record))
        return m_dataEventEnabled.load();
    return true;
}

void CMsrSO::BeforeDelivery(const EventRecord& record) {
    const bool parse = m_parseDecodeData.load() != 0;
    if (record.kind == EventKind::Data) {
        {
            CLock lock(m_cardLock);
            LoadTrackProperties(static_cast<DWORD>(record.value), record.payload, parse,
                                m_card.get());
        }
        m_dataEventEnabled = false;
        // A ClearInput may have zeroed the count while this record was being taken.
        LONG count = m_dataCount.load();
        while (count > 0 && !m_dataCount.compare_exchange_weak(count, count - 1)) {
        }
        return;
    }
    if (record.kind == EventKind::Error && record.locus == OPOS_EL_INPUT) {
        CLock lock(m_cardLock);
        if (record.payload.empty()) {
            m_card->Clear();
        } else {
            LoadTrackProperties(TracksReadBy(record.extended), record.payload, parse, m_card.get());
        }
    }
}
