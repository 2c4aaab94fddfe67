#pragma once

// Remembers the result of a costly function of one value, so that a
// per-sample coefficient costs its exponential or power only while its input
// moves (a settled ramp repeats its value bit for bit). Keys compare by value.

#include <limits>

namespace tvo::dsp
{

class LastValueCache
{
public:
    template <typename Compute>
    double get(double key, Compute&& compute) noexcept
    {
        if (!(key == lastKey))
        {
            lastKey = key;
            lastValue = compute(key);
        }
        return lastValue;
    }

    void invalidate() noexcept { lastKey = std::numeric_limits<double>::quiet_NaN(); }

private:
    double lastKey = std::numeric_limits<double>::quiet_NaN();
    double lastValue = 0.0;
};

} // namespace tvo::dsp
