// The medians of CHopLog.
#include "bench/hop_log.h"

#include <algorithm>
#include <vector>

namespace qlpos::bench {

double CHopLog::MedianMicros(Point from, Point to, std::size_t shift) const {
    // Mark goes on counting past kSlots without storing, so the counts are capped to the slots
    // that hold times.
    const std::size_t marked = std::min({m_count[from].load(), m_count[to].load(), kSlots});
    if (marked <= shift)
        return 0;
    std::vector<long long> spans;
    spans.reserve(marked - shift);
    // With 5 marks and shift 1 this gives 4 spans, to[1] - from[0] up to to[4] - from[3]; the
    // median taken is then the third smallest.
    for (std::size_t i = 0; i + shift < marked; ++i)
        spans.push_back(m_at[to][i + shift].load() - m_at[from][i].load());
    const auto middle = spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2);
    std::nth_element(spans.begin(), middle, spans.end());
    return static_cast<double>(*middle) / 1000.0;
}

void ReportHops(benchmark::State& state, const CHopLog& log, std::initializer_list<Hop> hops) {
    for (const Hop& hop : hops)
        state.counters[hop.name] = log.MedianMicros(hop.from, hop.to, hop.shift);
}

}  // namespace qlpos::bench
