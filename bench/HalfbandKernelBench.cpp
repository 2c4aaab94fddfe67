// The convolution alone, per instruction-set variant and run length (129
// products per decimation output).

#include "dsp/HalfbandKernel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void halfbandSums(benchmark::State& state)
{
    // The first argument picks the instruction-set variant, and a variant this machine lacks is
    // reported as an error instead of run.
    const auto level = static_cast<tvo::dsp::SimdLevel>(state.range(0));
    if (! tvo::dsp::isSupported(level))
    {
        state.SkipWithError("not supported on this machine");
        return;
    }
    const auto outputs = static_cast<std::size_t>(state.range(1));
    // The pointer handed to the kernel starts kHalfbandRecentHistory samples into the line,
    // leaving that much history before it.
    std::vector<double> line(tvo::dsp::kHalfbandRecentHistory + outputs + 1, 0.25);
    std::vector<double> centre(outputs, -0.5), sums(outputs);
    std::vector<double> scratch(tvo::dsp::halfbandScratchSize(outputs));
    const auto function = tvo::dsp::halfbandSumsFor(level);
    for (auto _ : state)
    {
        function({ tvo::dsp::halfbandSparseTaps(), line.data() + tvo::dsp::kHalfbandRecentHistory, centre.data(),
                   outputs, scratch.data(), sums.data() });
        benchmark::DoNotOptimize(sums.data());
    }
    // This is products per call scaled by 1e-9 and turned into a rate per second, so it reads as
    // products per nanosecond; 64 outputs make 64 × 129 = 8256 products per call.
    state.counters["products_per_ns"] = benchmark::Counter(
        static_cast<double>(outputs * tvo::dsp::kHalfbandSparseTapCount) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate);
}
// Three variants by seven run lengths gives 21 cases.
BENCHMARK(halfbandSums)->ArgNames({ "level", "outputs" })->ArgsProduct({ { 0, 1, 2 }, { 16, 32, 64, 128, 256, 512, 2048 } });
} // namespace
