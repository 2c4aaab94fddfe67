#include "bench/RealTime.h"
#include "dsp/EngineParameters.h"

namespace
{
// Cost of the engine-level sanitising that runs once per block.
void sanitizeEngineParametersPerBlock(benchmark::State& state)
{
    tvo::dsp::EngineParameters parameters;
    parameters.width = 1.2;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(parameters);
        auto sanitised = tvo::dsp::sanitizeEngineParameters(parameters);
        benchmark::DoNotOptimize(sanitised);
    }
    tvo::bench::reportRealTimeFactor(state, 512.0, 48000.0);
}
BENCHMARK(sanitizeEngineParametersPerBlock);
} // namespace
