// A driver's figure beside its bare reference, measured in turns within one run: the two sides
// take turns, a block each, so that both meet the same load on the machine, and the ratio of
// their medians is the figure. Run with --benchmark_repetitions for its spread.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

namespace qlpos::bench {

// Each iteration times rounds single round trips of each side, one by one (the side that goes
// first alternates). Counters: bare_us and driver_us, the medians of single round trips, and
// ratio, driver_us over bare_us.
void TakeTurns(benchmark::State& state, int rounds, const std::function<void()>& bare,
               const std::function<void()>& driver);

// Each iteration times one call of each side whole (a batch of jobs, say). Counters:
// bare_block_us and driver_block_us, the medians, and rate_ratio, bare_block_us over
// driver_block_us: the driver's rate as a share of the bare one's.
void TakeBlockTurns(benchmark::State& state, const std::function<void()>& bare,
                    const std::function<void()>& driver);

}  // namespace qlpos::bench
