// The turns of a driver and its bare reference.
#include "bench/turns.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace qlpos::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Takes its own copy because nth_element reorders the values, and gives 0 when there are none. An
// even count yields the upper of the two middle values, not their mean: for 1, 2, 3, 4 the index
// is 4 / 2 = 2, so the result is 3.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Times each side rounds times per iteration, the side that goes first alternating; the
// medians of the bare side's times and the driver's.
std::pair<double, double> Alternate(benchmark::State& state, int rounds,
                                    const std::function<void()>& bare,
                                    const std::function<void()>& driver) {
    std::vector<double> bareTimes;
    std::vector<double> driverTimes;
    // Each call gets its own clock reading, so one slow call is one outlier for the median to
    // ignore. The push_back runs after the end time has been taken and is not counted.
    const auto turn = [rounds](const std::function<void()>& side, std::vector<double>& times) {
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            side();
            times.push_back(Micros(Clock::now() - start));
        }
    };
    bool bareFirst = true;
    for (auto _ : state) {
        if (bareFirst) {
            turn(bare, bareTimes);
            turn(driver, driverTimes);
        } else {
            turn(driver, driverTimes);
            turn(bare, bareTimes);
        }
        // Over an even number of iterations each side leads equally often, so neither keeps the
        // advantage or cost of running second.
        bareFirst = !bareFirst;
    }
    return {Median(bareTimes), Median(driverTimes)};
}

}  // namespace

void TakeTurns(benchmark::State& state, int rounds, const std::function<void()>& bare,
               const std::function<void()>& driver) {
    const auto [bareUs, driverUs] = Alternate(state, rounds, bare, driver);
    state.counters["bare_us"] = bareUs;
    state.counters["driver_us"] = driverUs;
    // Above 1 the driver is slower: 20 us against a bare 16 us gives 1.25. The test avoids
    // dividing by a zero median.
    state.counters["ratio"] = bareUs > 0 ? driverUs / bareUs : 0;
}

void TakeBlockTurns(benchmark::State& state, const std::function<void()>& bare,
                    const std::function<void()>& driver) {
    // One round per iteration, so each sample is a whole block. The quotient below is the other
    // way up from TakeTurns, since rate is the inverse of time: bare 200 us and driver 250 us give
    // 0.8.
    const auto [bareUs, driverUs] = Alternate(state, 1, bare, driver);
    state.counters["bare_block_us"] = bareUs;
    state.counters["driver_block_us"] = driverUs;
    state.counters["rate_ratio"] = driverUs > 0 ? bareUs / driverUs : 0;
}

}  // namespace qlpos::bench
