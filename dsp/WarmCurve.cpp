#include "dsp/WarmCurve.h"

namespace tvo::dsp
{

bool validWarmCoefficients(const WarmModelCoefficients& coefficients) noexcept
{
    const double k = coefficients.curveGain;
    const double b = coefficients.bias;
    return std::isfinite(k) && k >= kMinimumCurveGain && k <= kMaximumCurveGain && std::isfinite(b)
           && std::abs(b) <= kMaximumAbsoluteBias && coefficients.version > 0;
}

double warmReference(double x, double curveGain, double bias) noexcept
{
    return WarmCurve(curveGain, bias)(x);
}

} // namespace tvo::dsp
