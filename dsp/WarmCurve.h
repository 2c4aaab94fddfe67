#pragma once

// The warm saturation curve: a tanh with a gain k inside and a bias b, shifted
// and scaled so that it passes through the origin with slope 1,
//
//     f(x) = (tanh(k x + b) - tanh(b)) / ((1 - tanh(b)^2) k),
//
// so small signals pass unchanged while the bias compresses one polarity and
// slightly expands the other (even harmonics).

#include "dsp/VectorMath.h"

#include <cstddef>
#include <cstdint>

namespace tvo::dsp
{

// Fixed per colour stage. A default record is deliberately invalid.
struct WarmModelCoefficients
{
    double curveGain = 0.0;
    double bias = 0.0;
    std::int32_t version = 0;

    bool operator==(const WarmModelCoefficients&) const = default;
};

inline constexpr double kMinimumCurveGain = 0.02;
inline constexpr double kMaximumCurveGain = 0.5;
inline constexpr double kMaximumAbsoluteBias = 0.25;

bool validWarmCoefficients(const WarmModelCoefficients& coefficients) noexcept;

// The curve with its constant parts worked out once, for per-sample use and
// for runs of samples; with the standard library's tanh it gives the same
// bits as warmReference.
class WarmCurve
{
public:
    WarmCurve(double curveGain, double bias, const VectorMath& vectorMath) noexcept
        : math(vectorMath), gain(curveGain), offset(bias), tanhOfBias(math.tanh(bias)),
          unitSlopeDivisor((1.0 - tanhOfBias * tanhOfBias) * curveGain)
    {
    }

    double operator()(double x) const noexcept
    {
        if (x == 0.0)
            return 0.0;
        return shaped(math.tanh(gain * x + offset));
    }

    // out[i] = the curve at in[i] for i < count; out may be in itself.
    void apply(const double* in, double* out, std::size_t count) const noexcept;

private:
    double shaped(double tanhOfArgument) const noexcept { return (tanhOfArgument - tanhOfBias) / unitSlopeDivisor; }

    VectorMath math;
    double gain;
    double offset;
    double tanhOfBias;
    double unitSlopeDivisor;
};

double warmReference(double x, double curveGain, double bias) noexcept;

} // namespace tvo::dsp
