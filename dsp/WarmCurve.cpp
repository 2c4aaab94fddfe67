/*
 * Checks a colour stage's coefficients and evaluates the warm curve over runs of samples, 128 at a
 * time. Each run's tanh arguments are built in a stack buffer, passed to the vector tanh in place,
 * then shaped. warmReference builds a curve from the standard library kernels, giving the
 * per-value result that tests compare against.
 */
#include "dsp/WarmCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvo::dsp
{

bool validWarmCoefficients(const WarmModelCoefficients& coefficients) noexcept
{
    const double k = coefficients.curveGain;
    const double b = coefficients.bias;
    return std::isfinite(k) && k >= kMinimumCurveGain && k <= kMaximumCurveGain && std::isfinite(b)
           && std::abs(b) <= kMaximumAbsoluteBias && coefficients.version > 0;
}

void WarmCurve::apply(const double* in, double* out, std::size_t count) const noexcept
{
    constexpr std::size_t kChunk = 128;
    std::array<double, kChunk> tanhs;
    for (std::size_t start = 0; start < count; start += kChunk)
    {
        const std::size_t length = std::min(kChunk, count - start);
        for (std::size_t j = 0; j < length; ++j)
            tanhs[j] = gain * in[start + j] + offset;
        // A zero input maps to exactly 0, as in operator(). Each index's input is read before its
        // output is written, so out may equal in.
        math.tanh(tanhs.data(), tanhs.data(), length);
        for (std::size_t j = 0; j < length; ++j)
            out[start + j] = in[start + j] == 0.0 ? 0.0 : shaped(tanhs[j]);
    }
}

double warmReference(double x, double curveGain, double bias) noexcept
{
    // A new curve is built on every call, so tanh(bias) and the divisor are recomputed each time.
    return WarmCurve(curveGain, bias, VectorMath::standardLibrary())(x);
}

} // namespace tvo::dsp
