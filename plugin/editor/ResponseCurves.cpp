/*
 * Turns the engine's filter and EQ transfer function and its compressor attenuation into the dB
 * values that the response display plots.
 */
#include "plugin/editor/ResponseCurves.h"

#include "dsp/CompressorModel.h"
#include "dsp/Decibels.h"
#include "dsp/FilterEqDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tvo::plugin
{
namespace
{
constexpr double magnitudeFloor = 1e-15;
constexpr double unreadableInputOutputDb = -240.0;

double gainToDb(double gain) noexcept
{
    return 20.0 * std::log10(gain);
}

} // namespace

double filterEqResponseDb(const dsp::FilterEqConfig& config, double frequencyHz, double sampleRate) noexcept
{
    const double magnitude = std::abs(dsp::filterEqTransfer(config, frequencyHz, sampleRate));
    // std::max keeps the floor for a NaN magnitude too.
    return gainToDb(std::max(magnitudeFloor, magnitude));
}

double compressorCurveOutputDb(const dsp::CompressorConfig& config, double inputDb) noexcept
{
    if (!std::isfinite(inputDb))
        return unreadableInputOutputDb;
    // Only an exact zero counts as dry; any wet share gets the full curve.
    if (!config.enabled || config.mix == 0.0)
        return inputDb;
    const double attenuationDb
        = dsp::compressorTargetAttenuationDb(inputDb, config.thresholdDbfs, config.ratio, config.kneeDb);
    const double mix = config.mix;
    // The wet path carries the compressed gain with makeup and the dry path carries unity, mixed
    // linearly. With mix 0.5, no makeup and 6.02 dB of attenuation, 0.5·0.5 + 0.5 = 0.75, about
    // −2.5 dB.
    return inputDb + gainToDb(mix * dsp::decibelsToGain(config.makeupDb - attenuationDb) + 1.0 - mix);
}

} // namespace tvo::plugin
