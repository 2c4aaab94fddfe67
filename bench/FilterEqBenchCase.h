#pragma once

#include "dsp/EngineParameters.h"

namespace tvo::bench
{

// Both cut filters at 24 dB/oct and all four bands away from 0 dB: every one
// of the eight sections has work to do.
inline dsp::FilterEqConfig everyFilterEqSectionActive()
{
    using namespace tvo::dsp;
    FilterEqConfig config;
    config.hpEnabled = true;
    config.hpHz = 60.0;
    config.hpSlope = CutSlope::db24;
    config.lpEnabled = true;
    config.lpHz = 15000.0;
    config.lpSlope = CutSlope::db24;
    config.eqEnabled = true;
    config.bands[0] = { 120.0, 5.0, 0.7, 0.8, BandShape::shelf };
    config.bands[1] = { 400.0, -7.0, 2.0, 0.7, BandShape::bell };
    config.bands[2] = { 3000.0, 9.0, 1.2, 0.7, BandShape::bell };
    config.bands[3] = { 9000.0, -4.0, 0.7, 0.5, BandShape::shelf };
    return config;
}

} // namespace tvo::bench
