#pragma once

#include <algorithm>
#include <cstddef>

namespace tvo::dsp
{

// A setting that moves to its target in equal steps. The last step lands on
// the target exactly, so a settled ramp compares equal to the value it was
// given; a repeated target leaves a ramp in progress alone.
struct LinearRamp
{
    double current = 0.0;
    double target = 0.0;
    std::size_t remaining = 0;

    void setTarget(double value, std::size_t steps) noexcept
    {
        if (value == target) // NaN counts as a new target
            return;
        target = value;
        remaining = std::max<std::size_t>(1, steps);
    }

    double next() noexcept
    {
        if (remaining > 0)
        {
            current += (target - current) / static_cast<double>(remaining);
            --remaining;
            if (remaining == 0)
                current = target;
        }
        return current;
    }

    void reset(double value) noexcept
    {
        current = value;
        target = value;
        remaining = 0;
    }

    bool isSettledAt(double value) const noexcept
    {
        return remaining == 0 && current == value && target == value;
    }
};

} // namespace tvo::dsp
