// Card replies in the input ring of CPort: the MSR takes a reply only once it is whole, and a
// reply it had to take torn has the rest dropped by the reader, so that no card byte is ever
// read as a printer status byte (card digits have the status bits set).
#include <chrono>

#include "service/ports/port.h"

namespace {

constexpr BYTE kStx = 0x02;
constexpr BYTE kLf = 0x0A;
constexpr BYTE kStatusBits = 0x30;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

long CPort::CardReplyEnd() const {
    const DWORD count = RingCount();
    if (count == 0 || PeekRing(0) != kStx)
        return -1;
    for (DWORD i = 1; i < count; ++i) {
        if (PeekRing(i) == kLf)
            return static_cast<long>(i);
    }
    return -1;
}

bool CPort::WaitForCardReply(DWORD limitMs) {
    CLock lock(m_cardLock);
    return m_cardArrived.wait_for(lock.Std(), std::chrono::milliseconds(limitMs), [this] {
        return PeekRing(0) != kStx || CardReplyEnd() >= 0;
    }) && CardReplyEnd() >= 0;
}

bool CPort::TakeCardReply(CSecureBytes* reply) {
    reply->clear();
    bool whole = false;
    {
        CLock lock(m_cardLock);
        if (PeekRing(0) != kStx)
            return false;
        const long end = CardReplyEnd();
        whole = end >= 0;
        const DWORD count = whole ? static_cast<DWORD>(end) + 1 : RingCount();
        reply->reserve(count);
        for (DWORD i = 0; i < count; ++i)
            reply->push_back(PopRingByte());
        m_cardTailUntil = whole ? 0 : NowMs() + kCardTailLimitMs;
    }
    HandOnRemainder();
    return whole;
}

bool CPort::DropCardTail() {
    const long long until = m_cardTailUntil.load();
    if (until == 0)
        return false;
    CLock lock(m_cardLock);
    bool dropped = false;
    // A tail late beyond the limit is not this reply's any more; a new STX starts a new reply.
    if (NowMs() > until || PeekRing(0) == kStx) {
        m_cardTailUntil = 0;
        return false;
    }
    while (RingCount() != 0) {
        dropped = true;
        if (PopRingByte() == kLf) {
            m_cardTailUntil = 0;
            break;
        }
    }
    return dropped;
}

bool CPort::CardTailPending() const {
    const long long until = m_cardTailUntil.load();
    return until != 0 && NowMs() <= until;
}

void CPort::HandOnRemainder() {
    if (RingCount() == 0 || DispatchCardOrClear() || DropUnclaimed())
        return;
    const BYTE first = PeekRing(0);
    if ((first & kStatusBits) == kStatusBits)
        HandOverStatus(first);
    NotifyPrinter();
}

bool CPort::ClearRingWithoutPrinter() {
    if (m_printerWnd.load())
        return false;
    // Under the card lock, so that a reply being taken is not split by the clear.
    CLock lock(m_cardLock);
    ClearRing();
    return true;
}

bool CPort::NotifyCardReader() {
    return PeekRing(0) == kStx && NotifyMsr();
}
