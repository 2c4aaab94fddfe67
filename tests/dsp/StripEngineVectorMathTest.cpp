// The strip engine on its vector kernels against the same engine on the
// standard library's log10, pow and tanh, one value at a time. Both compute
// the same arithmetic around the kernels (the golden test pins both), so the
// outputs differ only by the kernels' last-place rounding carried through the
// chain. A wrong approximation, or a kernel fed the wrong argument, moves
// them apart by orders of magnitude more.

#include "dsp/StripEngine.h"
#include "dsp/VectorMath.h"

#include "tests/dsp/StripEngineScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tvo::dsp
{
namespace
{
using test::Scenario;
using test::Signal;

Signal<double> outputOf(const Scenario& scenario, std::size_t channels, VectorMath math)
{
    StripEngine engine(math);
    return test::runScenario<double>(engine, scenario, channels, [](const StripEngine&, std::size_t) {});
}

double largestDifferenceDbfs(const Scenario& scenario, std::size_t channels)
{
    const Signal<double> reference = outputOf(scenario, channels, VectorMath::standardLibrary());
    const Signal<double> vector = outputOf(scenario, channels, VectorMath::fastest());
    double largest = 0.0;
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < reference[c].size(); ++i)
            largest = std::max(largest, std::abs(vector[c][i] - reference[c][i]));
    return 20.0 * std::log10(largest);
}

// In double, where every bit of the difference is the kernels' own. (In float
// the stages hand each other float buffers, so the same differences surface
// only where they tip a sample to the neighbouring float.) Both selections
// give the same bits on every machine, so the figures are fixed: -229 dBFS
// at worst, in the extreme scenario in stereo.
TEST(StripEngineVectorMath, StaysFarBelowAudibilityFromTheStandardLibraryEngine)
{
    constexpr double kBoundDbfs = -215.0;
    for (const Scenario& scenario : test::scenarios())
    {
        SCOPED_TRACE(scenario.name);
        EXPECT_LT(largestDifferenceDbfs(scenario, 1), kBoundDbfs) << "mono";
        EXPECT_LT(largestDifferenceDbfs(scenario, 2), kBoundDbfs) << "stereo";
    }
}

} // namespace
} // namespace tvo::dsp
