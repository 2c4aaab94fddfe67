#pragma once

// Places a linear level (a magnitude or a power) against a bound in dB without
// taking its logarithm wherever the answer is certain. Levels within a relative
// hair of the bound come back as `near`, and only then does the caller take the
// logarithm, so every decision is the one the comparison in dB would make.

#include <cmath>
#include <limits>

namespace tvo::dsp
{

class DecibelBound
{
public:
    enum class Side { below, near, above };

    static constexpr double kMagnitudeDbPerDecade = 20.0;
    static constexpr double kPowerDbPerDecade = 10.0;

    // Recomputes the linear limits only when the bound moves.
    void set(double boundDb, double dbPerDecade) noexcept
    {
        if (boundDb == lastBoundDb)
            return;
        lastBoundDb = boundDb;
        const double linear = std::pow(10.0, boundDb / dbPerDecade);
        certainlyBelowUnder = linear * (1.0 - kMargin);
        certainlyAboveOver = linear * (1.0 + kMargin);
    }

    Side sideOf(double level) const noexcept
    {
        if (level < certainlyBelowUnder)
            return Side::below;
        if (level > certainlyAboveOver)
            return Side::above;
        return Side::near;
    }

    // Every level under this is certainly below the bound.
    double certainlyBelowLimit() const noexcept { return certainlyBelowUnder; }

private:
    // About 9e-6 dB on a magnitude: far above the rounding of log10 and of the
    // dB arithmetic that follows it, far below anything audible.
    static constexpr double kMargin = 1e-6;

    double lastBoundDb = std::numeric_limits<double>::quiet_NaN();
    double certainlyBelowUnder = 0.0;
    double certainlyAboveOver = 0.0;
};

} // namespace tvo::dsp
