#pragma once

// Linear settings ramps for the dynamics models. A retarget restarts from
// wherever the ramp stands, and the last step lands exactly on the target, so
// a settled ramp holds its target bit for bit and identity checks can compare
// with ==.

#include <algorithm>
#include <array>
#include <cstddef>

namespace tvo::dsp
{

struct Ramp
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::size_t remaining = 0;

    void snap(double value) noexcept
    {
        current = value;
        target = value;
        step = 0.0;
        remaining = 0;
    }

    void retarget(double value, std::size_t steps) noexcept
    {
        if (value == target)
            return;
        target = value;
        remaining = steps;
        step = (value - current) / static_cast<double>(steps);
    }

    double next() noexcept
    {
        if (remaining == 0)
            return current;
        --remaining;
        current = remaining == 0 ? target : current + step;
        return current;
    }

    bool settledAt(double value) const noexcept { return current == value && target == value; }
};

// The settings ramps of one model, moved together: on/off switches glide over
// their own (short) length, every other setting over the settings length.
template <std::size_t Count>
class RampSet
{
public:
    using Values = std::array<double, Count>;
    using SwitchMask = std::array<bool, Count>;

    void snapTo(const Values& targets) noexcept
    {
        for (std::size_t r = 0; r < Count; ++r)
            ramps[r].snap(targets[r]);
    }

    void glideTo(const Values& targets, const SwitchMask& switches, std::size_t settingSteps,
                 std::size_t switchSteps) noexcept
    {
        for (std::size_t r = 0; r < Count; ++r)
            ramps[r].retarget(targets[r], switches[r] ? switchSteps : settingSteps);
    }

    Values next() noexcept
    {
        Values values;
        for (std::size_t r = 0; r < Count; ++r)
            values[r] = ramps[r].next();
        return values;
    }

    // No ramp moves any more: next() keeps returning the same values.
    bool atRest() const noexcept
    {
        return std::all_of(ramps.begin(), ramps.end(), [](const Ramp& ramp) { return ramp.remaining == 0; });
    }

    const Ramp& operator[](std::size_t r) const noexcept { return ramps[r]; }

private:
    std::array<Ramp, Count> ramps {};
};

} // namespace tvo::dsp
