/*
 * Maps a stage kind to one of two constant profiles and builds a default config from the chosen
 * profile's drive, amount and emphasis, the default calibration and the warmV1 model.
 */
#include "dsp/ColourStageProfile.h"

#include "dsp/WarmModel.h"

namespace tvo::dsp
{

const ColourStageProfile& colourStageProfile(ColourStageKind kind) noexcept
{
    return kind == ColourStageKind::output ? outputProfile : inputProfile;
}

ColourStageConfig defaultColourStageConfig(ColourStageKind kind) noexcept
{
    const ColourStageProfile& profile = colourStageProfile(kind);
    ColourStageConfig config;
    // Starts disabled, so a default stage sends amount 0 to its models even though the profile's
    // default amount is above zero.
    config.enabled = false;
    config.model = ColourModel::warmV1;
    config.driveDb = profile.defaultDriveDb;
    config.amount = profile.defaultAmount;
    config.calibrationDbfs = kDefaultCalibrationDbfs;
    config.emphasis = profile.defaultEmphasis;
    config.dcBlocker = true;
    return config;
}

} // namespace tvo::dsp
