// The input ring of CPort, without a lock. Both indices live in one atomic word, so a count, a
// pop and a clear each see one consistent pair; the indices are counts of bytes since the port
// was made (their position in the ring is the count mod 4096), so a word once left never comes
// back and a compare-exchange against it cannot succeed on a ring that has moved on.
//
// A byte is taken by zeroing its cell while the read index still covers it, and only then is
// the read index moved past it; the taker moves it, or whoever meets the zeroed cell first at
// the read index (a consumer never waits for another). Each cell holds its byte with a tag of
// the write lap it was stored in, never 0, so a zeroed cell means "taken" even for a 0 byte,
// and a taker that was held up cannot zero the byte of a later lap that reused the position.
#include "service/ports/port.h"

namespace {

constexpr std::uint32_t kPositionMask = CPort::kRingSize - 1;
static_assert((CPort::kRingSize & kPositionMask) == 0, "the ring size is a power of two");

constexpr std::uint32_t ReadOf(std::uint64_t state) {
    return static_cast<std::uint32_t>(state);
}
constexpr std::uint32_t WriteOf(std::uint64_t state) {
    return static_cast<std::uint32_t>(state >> 32);
}
constexpr std::uint64_t State(std::uint32_t read, std::uint32_t write) {
    return static_cast<std::uint64_t>(write) << 32 | read;
}
constexpr std::uint32_t HeldIn(std::uint64_t state) {
    return WriteOf(state) - ReadOf(state);
}

// The cell of the byte stored at count at: its lap (plus one, so never 0) above the byte.
constexpr std::uint32_t Cell(std::uint32_t at, BYTE value) {
    return ((at / CPort::kRingSize) + 1) << 8 | value;
}
constexpr BYTE ByteOf(std::uint32_t cell) {
    return static_cast<BYTE>(cell & 0xFF);
}

}  // namespace

DWORD CPort::RingCount() const {
    return HeldIn(m_ringState.load());
}

BYTE CPort::PeekRing(DWORD offset) const {
    for (;;) {
        const std::uint64_t state = m_ringState.load();
        if (offset >= HeldIn(state))
            return 0;
        const std::uint32_t cell = m_ring[(ReadOf(state) + offset) & kPositionMask].load();
        // While the read index stays, the position cannot have been given to a later byte.
        if (ReadOf(m_ringState.load()) == ReadOf(state))
            return ByteOf(cell);
    }
}

std::uint32_t CPort::TakeCell(std::uint32_t at) {
    std::atomic<std::uint32_t>& position = m_ring[at & kPositionMask];
    std::uint32_t cell = position.load();
    // Read after the cell: when at is still held now, the cell read was at's own (an earlier
    // lap's was zeroed before the read index passed it) or 0 when someone took it.
    const std::uint64_t state = m_ringState.load();
    if (cell == 0 || at - ReadOf(state) >= HeldIn(state))
        return 0;
    return position.compare_exchange_strong(cell, 0) ? cell : 0;
}

void CPort::MovePast(std::uint32_t read) {
    std::uint64_t state = m_ringState.load();
    // Only while the read index is still at the taken byte: once it moved, someone moved it.
    while (ReadOf(state) == read &&
           !m_ringState.compare_exchange_weak(state, State(read + 1, WriteOf(state)))) {
    }
}

BYTE CPort::PopRingByte() {
    for (;;) {
        const std::uint64_t state = m_ringState.load();
        const std::uint32_t read = ReadOf(state);
        if (HeldIn(state) == 0)
            return 0;
        const std::uint32_t cell = TakeCell(read);
        // Taken or not, the byte at read is gone: by this call, by another consumer or by a
        // clear that has not yet moved the indices. The read index goes past it.
        MovePast(read);
        if (cell != 0)
            return ByteOf(cell);
    }
}

void CPort::ClearRing() {
    for (;;) {
        std::uint64_t state = m_ringState.load();
        // Last byte first: a consumer popping beside the clear gets an unbroken run from the
        // read index, never a byte from behind a hole.
        for (std::uint32_t at = WriteOf(state); at != ReadOf(state);)
            TakeCell(--at);
        // Both indices to the next start of the ring (position 0). The word stays new, and a
        // chunk being stored meanwhile sees the write index move.
        const std::uint32_t start = (WriteOf(state) + kPositionMask) & ~kPositionMask;
        if (m_ringState.compare_exchange_strong(state, State(start, start)))
            return;
        // A pop, a helper or a chunk came between: the new bytes go as well.
    }
}

void CPort::AppendChunk(const BYTE* data, DWORD length) {
    for (;;) {
        std::uint64_t state = m_ringState.load();
        if (kRingSize - HeldIn(state) <= length)
            return;  // lost whole: a partial chunk would leave a card reply or status torn
        // Consumers only take bytes, so the free positions counted here stay free: nobody else
        // touches them until the write index covers them.
        const std::uint32_t write = WriteOf(state);
        for (DWORD i = 0; i < length; ++i)
            m_ring[(write + i) & kPositionMask] = Cell(write + i, data[i]);
        bool stored = false;
        while (WriteOf(state) == write && !stored)
            stored = m_ringState.compare_exchange_weak(state, State(ReadOf(state), write + length));
        if (stored)
            break;
        // A clear moved the indices while the chunk was stored: its cells lie outside the ring.
        // They are zeroed, and the chunk, which came after the clear, goes in again.
        for (DWORD i = 0; i < length; ++i)
            m_ring[(write + i) & kPositionMask] = 0;
    }
    // Under the lock, so that a card-reply waiter between its check and its wait is not missed.
    { CLock lock(m_cardLock); }
    m_cardArrived.notify_all();
}

bool CPort::RingOutsideHeldIsZero() const {
    const std::uint64_t state = m_ringState.load();
    for (std::uint32_t i = HeldIn(state); i < kRingSize; ++i) {
        if (m_ring[(ReadOf(state) + i) & kPositionMask].load() != 0)
            return false;
    }
    return true;
}
