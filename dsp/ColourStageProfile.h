#pragma once

// What distinguishes the input colour stage from the output one: drive range,
// defaults and the warm curve it runs.

#include "dsp/EngineParameters.h"
#include "dsp/WarmCurve.h"

namespace tvo::dsp
{

struct ColourStageProfile
{
    ColourStageKind kind = ColourStageKind::input;
    double minimumDriveDb = 0.0;
    double maximumDriveDb = 0.0;
    double defaultDriveDb = 0.0;
    double defaultAmount = 0.0;
    WarmEmphasis defaultEmphasis = WarmEmphasis::flat;
    WarmModelCoefficients coefficients {};
};

inline constexpr ColourStageProfile inputProfile {
    ColourStageKind::input, 0.0, 18.0, 3.0, 0.2, WarmEmphasis::body, { 0.08, 0.08, 1 },
};

inline constexpr ColourStageProfile outputProfile {
    ColourStageKind::output, 0.0, 12.0, 0.0, 0.15, WarmEmphasis::flat, { 0.05, 0.03, 1 },
};

// Every kind other than output counts as input.
const ColourStageProfile& colourStageProfile(ColourStageKind kind) noexcept;
ColourStageConfig defaultColourStageConfig(ColourStageKind kind) noexcept;

} // namespace tvo::dsp
