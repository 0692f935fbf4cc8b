// The input ring under the mix of callers it serves at once: the reader thread appending (and
// clearing on ESC M 1), the printer's and the MSR's window threads popping, and a consumer's
// clear (ClearInput). The producer keeps the ring nearly empty, so any moment at which it holds
// more than the producer could have put in is a byte that was never received.
#include <atomic>
#include <thread>

#include "tests/service/ports/scripted_port.h"

namespace qlpos::test {
namespace {

// The producer appends a chunk of kChunk bytes only while at most kChunk are held: a ring that
// holds more than twice that has counted bytes nobody appended.
constexpr DWORD kChunk = 4;
constexpr DWORD kMostHeld = 2 * kChunk;
constexpr int kRounds = 200000;

class RingUnderRace : public ::testing::Test {
  protected:
    // Notes a moment at which the ring held more than it can.
    void Check() {
        if (m_port.RingCount() > kMostHeld)
            m_overfull.fetch_add(1);
    }

    ScriptedPort m_port{ScriptedPort::Kind::Stream};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_overfull{0};
};

TEST_F(RingUnderRace, ClearsBesidePopsNeverMakeBytesAppear) {
    const BYTE chunk[kChunk] = {0x30, 'a', 'b', 'c'};
    std::thread printerWindow([&] {
        while (!m_done.load()) {
            m_port.PopRingByte();
            Check();
        }
    });
    std::thread msrWindow([&] {
        for (unsigned turn = 0; !m_done.load(); ++turn) {
            if (turn % 16 == 0) {
                m_port.ClearRing();  // ClearInput
            } else {
                m_port.PopRingByte();
            }
            Check();
        }
    });
    // This thread is the reader.
    for (int round = 0; round < kRounds; ++round) {
        if (round % 64 == 0) {
            m_port.ClearRing();  // ESC M 1
        } else if (m_port.RingCount() <= kChunk) {
            m_port.AppendChunk(chunk, kChunk);
        } else {
            m_port.PopRingByte();  // a status reply taken for a waiting send
        }
        Check();
    }
    m_done = true;
    printerWindow.join();
    msrWindow.join();

    EXPECT_EQ(m_overfull.load(), 0) << "moments at which the ring held bytes nobody appended";
    EXPECT_LE(m_port.RingCount(), kMostHeld);
    EXPECT_TRUE(m_port.OutsideHeldIsZero());
    m_port.ClearRing();
    EXPECT_EQ(m_port.RingCount(), 0u);
    EXPECT_TRUE(m_port.OutsideHeldIsZero());
}

// Two windows popping at once, without clears: every byte the reader appended is taken exactly
// once and none is made up (the bytes are never 0, so a 0 taken is the empty ring).
TEST_F(RingUnderRace, TwoConsumersTakeEveryByteOnce) {
    constexpr int kBytes = 300000;
    std::atomic<long long> count{0};
    std::atomic<long long> sum{0};
    const auto consume = [&] {
        for (;;) {
            const bool finished = m_done.load();
            const BYTE b = m_port.PopRingByte();
            if (b == 0) {
                if (finished && m_port.RingCount() == 0)
                    return;
                continue;
            }
            count.fetch_add(1);
            sum.fetch_add(b);
            Check();
        }
    };
    std::thread printerWindow(consume);
    std::thread msrWindow(consume);
    long long appended = 0;
    BYTE next = 1;
    for (int sent = 0; sent < kBytes;) {
        if (m_port.RingCount() > kChunk)
            continue;
        BYTE chunk[kChunk];
        for (BYTE& b : chunk) {
            b = next;
            appended += next;
            next = next == 250 ? 1 : next + 1;
        }
        m_port.AppendChunk(chunk, kChunk);
        sent += kChunk;
    }
    m_done = true;
    printerWindow.join();
    msrWindow.join();

    EXPECT_EQ(count.load(), kBytes);
    EXPECT_EQ(sum.load(), appended);
    EXPECT_EQ(m_overfull.load(), 0);
    EXPECT_TRUE(m_port.OutsideHeldIsZero());
}

}  // namespace
}  // namespace qlpos::test
