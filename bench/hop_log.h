// Where a round trip's time goes: each thread that a request and its reply pass through marks
// the moment it passes a point, one slot per round trip, and the breakdown is the median time
// from one point to the next. The benchmarks print these medians as counters beside their
// figures.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>

namespace qlpos::bench {

class CHopLog {
  public:
    // The points a round trip passes, in the order they come.
    enum Point {
        kSendStarts,     // the caller begins its send (or the output thread has its job)
        kRequestRead,    // the printer has read the request
        kReplyWritten,   // the printer is about to write its reply
        kReaderHandOff,  // the port's reader hands the reply over (HandleStatusByte)
        kDrainStarts,    // the printer window takes WM_USER + 1 (asynchronous replies)
        kCompleted,      // the job is completed (OutputCompleteEvent queued)
        kCallerBack,     // the caller has its result
        kPoints
    };
    static constexpr std::size_t kSlots = std::size_t{1} << 16;

    CHopLog() : m_at(std::make_unique<Row[]>(kPoints)) {}

    // Marks the next round trip's passage of point (any thread; each point from one thread).
    void Mark(Point point) {
        const std::size_t n = m_count[point].fetch_add(1, std::memory_order_relaxed);
        if (n < kSlots)
            m_at[point][n].store(Now(), std::memory_order_relaxed);
    }
    // The median of (to's mark of round trip i + shift) minus (from's mark of round trip i), in
    // microseconds, over the round trips both marked; 0 when there are none. Call once the
    // threads that mark have stopped, or are waiting.
    double MedianMicros(Point from, Point to, std::size_t shift = 0) const;

  private:
    using Row = std::array<std::atomic<long long>, kSlots>;
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::unique_ptr<Row[]> m_at;
    std::array<std::atomic<std::size_t>, kPoints> m_count{};
};

// One hop of a breakdown: the counter's name and the points it runs between (shift: to's mark
// belongs to the round trip that many after from's, as the next job's request after a
// completion).
struct Hop {
    const char* name;
    CHopLog::Point from;
    CHopLog::Point to;
    std::size_t shift = 0;
};

// Sets a counter for each hop: its median in microseconds.
void ReportHops(benchmark::State& state, const CHopLog& log, std::initializer_list<Hop> hops);

}  // namespace qlpos::bench
