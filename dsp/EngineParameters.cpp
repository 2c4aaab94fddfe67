/*
 * Copies the plain EngineParameters record into the records its stages take.
 * sanitizeEngineParameters returns a repaired copy. The two filter views split one FilterEqConfig
 * into a cut bank and an equaliser bank. The colour and stereo helpers pick out the fields one
 * stage needs. Every function takes its input by const reference and returns a new value, so they
 * share no state and need no call order.
 */
#include "dsp/EngineParameters.h"

#include "dsp/ColourStageProfile.h"
#include "dsp/FiniteOr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tvo::dsp
{
namespace
{
// The unsigned cast sends a negative underlying value such as -1 far above count, so it falls back
// too. Example: auditionTap 3 with count 4 stays, while 7 or -1 becomes fullChain, the enum's zero
// value.
template <typename Enum>
Enum belowOrZero(Enum value, std::uint32_t count) noexcept
{
    return static_cast<std::uint32_t>(value) < count ? value : Enum {};
}
} // namespace

EngineParameters sanitizeEngineParameters(const EngineParameters& parameters) noexcept
{
    const EngineParameters defaults {};
    EngineParameters p = parameters;

    p.inputTrimDb = finiteOr(p.inputTrimDb, defaults.inputTrimDb);
    p.outputGainDb = finiteOr(p.outputGainDb, defaults.outputGainDb);
    p.calibrationDbfs = finiteOr(p.calibrationDbfs, defaults.calibrationDbfs);
    p.inputDriveDb = finiteClamped(p.inputDriveDb, defaults.inputDriveDb, 0.0, 18.0);
    p.inputAmount = finiteClamped(p.inputAmount, defaults.inputAmount, 0.0, 1.0);
    p.outputDriveDb = finiteClamped(p.outputDriveDb, defaults.outputDriveDb, 0.0, 12.0);
    p.outputAmount = finiteClamped(p.outputAmount, defaults.outputAmount, 0.0, 1.0);
    p.width = finiteClamped(p.width, defaults.width, 0.0, 1.5);
    p.balance = finiteClamped(p.balance, defaults.balance, -1.0, 1.0);
    p.matchTrimDb = finiteClamped(p.matchTrimDb, defaults.matchTrimDb, -12.0, 12.0);

    // The integer selectors fall back in different directions. Quality keeps only 1, so 2 or -1
    // become 0. A model becomes 0 only when it is exactly 0, so 5 selects 1. Emphasis is clamped,
    // so 7 becomes 2.
    p.quality = p.quality == 1 ? 1 : 0;
    p.inputModel = p.inputModel == 0 ? 0 : 1;
    p.outputModel = p.outputModel == 0 ? 0 : 1;
    p.inputEmphasis = std::clamp(p.inputEmphasis, 0, 2);
    p.outputEmphasis = std::clamp(p.outputEmphasis, 0, 2);
    p.gatePosition = belowOrZero(p.gatePosition, 2);
    p.auditionTap = belowOrZero(p.auditionTap, 4);
    return p;
}

FilterEqConfig cutFilterView(const FilterEqConfig& filters) noexcept
{
    FilterEqConfig view = filters;
    view.eqEnabled = false;
    return view;
}

FilterEqConfig equaliserView(const FilterEqConfig& filters) noexcept
{
    FilterEqConfig view = filters;
    view.hpEnabled = false;
    view.lpEnabled = false;
    return view;
}

StereoOutputConfig stereoOutputConfigOf(const EngineParameters& parameters) noexcept
{
    return { parameters.width, parameters.balance, parameters.outputGainDb, parameters.mute };
}

ColourStageConfig colourStageConfigOf(const EngineParameters& parameters, ColourStageKind kind) noexcept
{
    const bool output = kind == ColourStageKind::output;
    ColourStageConfig config = defaultColourStageConfig(kind);
    config.enabled = output ? parameters.outputColourEnabled : parameters.inputColourEnabled;
    const std::int32_t model = output ? parameters.outputModel : parameters.inputModel;
    // Any non-zero model selects the warm model, so an unsanitised value like 3 still builds
    // warmV1.
    config.model = model != 0 ? ColourModel::warmV1 : ColourModel::clean;
    config.driveDb = output ? parameters.outputDriveDb : parameters.inputDriveDb;
    config.amount = output ? parameters.outputAmount : parameters.inputAmount;
    config.calibrationDbfs = parameters.calibrationDbfs;
    config.emphasis = static_cast<WarmEmphasis>(output ? parameters.outputEmphasis : parameters.inputEmphasis);
    return config;
}

bool inputColourRequested(const EngineParameters& parameters) noexcept
{
    // This tests model == 1 exactly, while colourStageConfigOf takes any non-zero model as warm.
    // The two agree once sanitizeEngineParameters has mapped every model to 0 or 1.
    return parameters.inputColourEnabled && parameters.inputModel == 1 && parameters.inputAmount > 0.0;
}

bool outputColourRequested(const EngineParameters& parameters) noexcept
{
    return parameters.outputColourEnabled && parameters.outputModel == 1 && parameters.outputAmount > 0.0;
}

} // namespace tvo::dsp
