// The convolution alone, per instruction-set variant: 512 decimation outputs
// (129 products each) per iteration.

#include "dsp/HalfbandKernel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void halfbandSums(benchmark::State& state)
{
    const auto level = static_cast<tvo::dsp::SimdLevel>(state.range(0));
    if (! tvo::dsp::isSupported(level))
    {
        state.SkipWithError("not supported on this machine");
        return;
    }
    constexpr std::size_t outputs = 512;
    std::vector<double> line(tvo::dsp::kHalfbandRecentHistory + outputs, 0.25);
    std::vector<double> centre(outputs, -0.5), sums(outputs);
    const auto function = tvo::dsp::halfbandSumsFor(level);
    for (auto _ : state)
    {
        function(tvo::dsp::halfbandSparseTaps(), line.data() + tvo::dsp::kHalfbandRecentHistory, centre.data(),
                 outputs, sums.data());
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["products_per_ns"] = benchmark::Counter(
        static_cast<double>(outputs * tvo::dsp::kHalfbandSparseTapCount) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(halfbandSums)->ArgName("level")->DenseRange(0, 2);
} // namespace
