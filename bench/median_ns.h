// The median time of count calls, in nanoseconds: for the benchmarks that time single calls
// themselves rather than through Google Benchmark's loop.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace qlpos::bench {

template <class Call>
long long MedianNs(int count, Call call) {
    std::vector<long long> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return times[static_cast<std::size_t>(count / 2)];
}

}  // namespace qlpos::bench
