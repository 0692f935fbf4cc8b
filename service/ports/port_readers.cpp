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
    std::array<BYTE, kChunkSize> chunk;
    while (m_openCount.load() > 0) {
        if (!waitForReceived())
            return;
        bool received = false;
        while (const DWORD count = Read(chunk.data(), kChunkSize)) {
            AppendChunk(chunk.data(), count);
            received = true;
        }
        if (received)
            DispatchSerial();
    }
}

void CPort::RunStreamReader(const std::function<bool()>& idle) {
    std::array<BYTE, kChunkSize> chunk;
    while (m_openCount.load() > 0) {
        const DWORD count = Read(chunk.data(), kChunkSize);
        if (count == 0) {
            if (!idle())
                return;
            continue;
        }
        AppendChunk(chunk.data(), count);
        DispatchStream(chunk[0]);
    }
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

void CPort::DispatchSerial() {
    DropCardTail();
    if (DispatchCardOrClear())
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
    if (DispatchCardOrClear())
        return;
    // A stream delivers a status reply as the first byte of a chunk, whatever is still held.
    HandOverStatus(firstOfChunk);
    NotifyPrinter();
}
