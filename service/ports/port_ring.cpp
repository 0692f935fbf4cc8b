// The input ring of CPort. No lock: the reader thread is the only producer, and each index is
// one atomic word, so a consumer on another thread sees a byte only after its index moved.
#include "service/ports/port.h"

namespace {

constexpr DWORD Next(DWORD index) {
    return (index + 1) % CPort::kRingSize;
}

}  // namespace

DWORD CPort::RingCount() const {
    return (m_writeIndex.load() - m_readIndex.load() + kRingSize) % kRingSize;
}

BYTE CPort::PeekRing(DWORD offset) const {
    if (offset >= RingCount())
        return 0;
    return m_ring[(m_readIndex.load() + offset) % kRingSize].load();
}

BYTE CPort::PopRingByte() {
    const DWORD read = m_readIndex.load();
    if (read == m_writeIndex.load())
        return 0;
    // Zero first: the producer may reuse the position as soon as the index has moved.
    const BYTE value = m_ring[read].exchange(0);
    m_readIndex = Next(read);
    return value;
}

void CPort::ClearRing() {
    m_readIndex = 0;
    m_writeIndex = 0;
    for (std::atomic<BYTE>& position : m_ring)
        position = 0;
}

void CPort::AppendChunk(const BYTE* data, DWORD length) {
    if (kRingSize - RingCount() <= length)
        return;  // lost whole: a partial chunk would leave a card reply or status torn
    for (DWORD i = 0; i < length && RingCount() < kRingSize - 1; ++i) {
        const DWORD write = m_writeIndex.load();
        m_ring[write] = data[i];
        m_writeIndex = Next(write);
    }
    // Under the lock, so that a card-reply waiter between its check and its wait is not missed.
    { std::lock_guard lock(m_cardLock); }
    m_cardArrived.notify_all();
}
