#pragma once

#include <benchmark/benchmark.h>

namespace tvo::bench
{

// Adds a "rt_factor" column: processing time divided by the duration of the
// audio processed (0.01 means 1 % of one core).
inline void reportRealTimeFactor(benchmark::State& state, double hostSamplesPerIteration, double hostRate)
{
    state.counters["rt_factor"] = benchmark::Counter(hostSamplesPerIteration / hostRate,
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
}

} // namespace tvo::bench
