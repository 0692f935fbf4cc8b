// The reader loops of CPort and their dispatch of the ring. Card data and the ring-clearing
// sequence are recognised only at the read index: the clients consume the ring in whole
// replies, so a reply that starts anywhere else is still behind an unconsumed one.
#include "service/ports/port.h"

namespace {

constexpr BYTE kStx = 0x02;
constexpr BYTE kEsc = 0x1B;
constexpr BYTE kStatusBits = 0x30;

bool IsStatusByte(BYTE value) {
    return (value & kStatusBits) == kStatusBits;
}

}  // namespace

void CPort::RunSerialReader(const std::function<bool()>& waitForReceived) {
    while (m_openCount.load() > 0) {
        if (!waitForReceived())
            return;
        bool received = false;
        while (const DWORD count = Read(m_chunk.data(), kChunkSize)) {
            if (!DivertStatusBesideCard(m_chunk.data(), count))
                AppendChunk(m_chunk.data(), count);
            SecureZero(m_chunk.data(), count);  // it may have been a card
            received = true;
        }
        if (received)
            DispatchSerial();
    }
}

void CPort::RunStreamReader(const std::function<bool()>& idle) {
    while (m_openCount.load() > 0) {
        const DWORD count = Read(m_chunk.data(), kChunkSize);
        if (count == 0) {
            if (!idle())
                return;
            continue;
        }
        if (DivertStatusBesideCard(m_chunk.data(), count)) {
            SecureZero(m_chunk.data(), count);
            continue;
        }
        AppendChunk(m_chunk.data(), count);
        const BYTE first = m_chunk[0];
        SecureZero(m_chunk.data(), count);  // it may have been a card
        DispatchStream(first);
    }
}

bool CPort::DivertStatusBesideCard(const BYTE* chunk, DWORD count) {
    // A card reply arrives in pieces, but a piece of one byte while a print waits for its
    // status is the printer's reply: the printer answers a request with that one byte.
    if (count != 1 || !IsStatusByte(chunk[0]))
        return false;
    // An unfinished reply at the read index, or the rest of one the card reader took torn,
    // which the reader is about to drop.
    const bool unfinished = PeekRing(0) == kStx && CardReplyEnd() < 0;
    if (!unfinished && !CardTailPending())
        return false;
    {
        CLock lock(m_clientLock);
        IPortPrinterClient* printer = m_printerSO.load();
        if (!printer || !printer->TakeStatusBesideCard(*this, chunk[0]))
            return false;
    }
    if (const HWND window = m_printerWnd.load())
        PostNotice(window, m_printerNoticePending);
    return true;
}

bool CPort::DispatchCardOrClear() {
    const BYTE first = PeekRing(0);
    if (first == kStx) {
        NotifyMsr();
        return true;
    }
    if (first == kEsc && PeekRing(1) == 'M' && PeekRing(2) == '1') {
        ClearRing();
        return true;
    }
    return false;
}

bool CPort::ClearMayStartAtReadIndex() const {
    const BYTE sequence[] = {kEsc, 'M', '1'};
    const DWORD held = RingCount();
    if (held == 0)
        return false;
    for (DWORD i = 0; i < held && i < sizeof sequence; ++i) {
        if (PeekRing(i) != sequence[i])
            return false;
    }
    return true;
}

bool CPort::DropUnclaimed() {
    if (m_printerWnd.load())
        return false;
    {
        // The card lock keeps this apart from the card reader taking a reply.
        CLock lock(m_cardLock);
        while (RingCount() != 0 && PeekRing(0) != kStx && !ClearMayStartAtReadIndex())
            PopRingByte();
    }
    DispatchCardOrClear();
    return true;
}

void CPort::DispatchSerial() {
    DropCardTail();
    if (DispatchCardOrClear() || DropUnclaimed())
        return;
    const BYTE first = PeekRing(0);
    if (!IsStatusByte(first))
        return;
    HandOverStatus(first);
    NotifyPrinter();
}

void CPort::DispatchStream(BYTE firstOfChunk) {
    // What is left after a dropped card tail starts at the read index, not at the chunk's start.
    if (DropCardTail()) {
        if (RingCount() == 0)
            return;
        firstOfChunk = PeekRing(0);
    }
    if (DispatchCardOrClear() || DropUnclaimed())
        return;
    // A stream delivers a status reply as the first byte of a chunk, whatever is still held.
    HandOverStatus(firstOfChunk);
    NotifyPrinter();
}
