#pragma once

// Maps 70 parameter values in table order onto the settings of one strip
// engine. Nothing is clamped here: the engine sanitises its settings itself.

#include "dsp/EngineParameters.h"
#include "state/ParameterTable.h"

namespace tvo::plugin
{

// The audition tap is processor state, not a parameter; taps outside 1..3
// give the full chain.
dsp::EngineParameters mapEngineParameters(const state::ParameterValues& values, dsp::AuditionTap tap) noexcept;

} // namespace tvo::plugin
