/*
 * Runs one colour stage over two WarmModel instances. Settings are clamped against the kind's
 * profile, and while the stage is unprepared both models take every new config directly. Once
 * prepared, an audible emphasis change configures and prepares the idle model and marks a
 * transition. process then copies the input for the idle model, runs both models, mixes the idle
 * output in sample by sample and swaps the two once the warmup and fade counters are spent. Drive,
 * amount and the other non-emphasis settings reach the audible model on each setConfig, while
 * reset or an inaudible change puts both models on one emphasis at once.
 */
#include "dsp/ColourStage.h"

#include "dsp/ChannelPointers.h"

#include <algorithm>
#include <cmath>

namespace tvo::dsp
{
namespace
{
// Non-finite numbers fall back to the profile's defaults (or the default calibration) instead of
// being clamped; finite ones are clamped into range, so a drive of 40 dB against the input profile
// becomes 18. A model value above warmV1 becomes warmV1, and an emphasis above presence becomes
// the profile's default emphasis.
ColourStageConfig sanitised(const ColourStageConfig& config, const ColourStageProfile& profile) noexcept
{
    ColourStageConfig s = config;
    s.driveDb = std::isfinite(s.driveDb) ? std::clamp(s.driveDb, profile.minimumDriveDb, profile.maximumDriveDb)
                                         : profile.defaultDriveDb;
    s.amount = std::isfinite(s.amount) ? std::clamp(s.amount, 0.0, 1.0) : profile.defaultAmount;
    s.calibrationDbfs = std::isfinite(s.calibrationDbfs)
                            ? std::clamp(s.calibrationDbfs, kMinimumCalibrationDbfs, kMaximumCalibrationDbfs)
                            : kDefaultCalibrationDbfs;
    if (static_cast<std::int32_t>(s.model) > static_cast<std::int32_t>(ColourModel::warmV1))
        s.model = ColourModel::warmV1;
    if (static_cast<std::int32_t>(s.emphasis) > static_cast<std::int32_t>(WarmEmphasis::presence))
        s.emphasis = profile.defaultEmphasis;
    return s;
}

// Rounds to the nearest whole sample and returns at least one, so fadeLength is never zero when
// nextIdleWeight divides by it; at 48 kHz the 5 ms fade gives 240 samples and the 20 ms warmup
// 960.
std::size_t samplesIn(double seconds, double sampleRate) noexcept
{
    return static_cast<std::size_t>(std::max(1LL, std::llround(seconds * sampleRate)));
}

// Linear mix computed in double, e.g. weight 0.25 gives 0.75 * audible + 0.25 * idle; a weight of
// exactly 1 returns the idle sample itself, so the end of a fade lands bit-exactly on the idle
// model's output rather than on a rounded mix.
template <typename T>
T blend(T audible, T idle, double idleWeight) noexcept
{
    if (idleWeight == 1.0)
        return idle;
    return static_cast<T>(static_cast<double>(audible) * (1.0 - idleWeight)
                          + static_cast<double>(idle) * idleWeight);
}
} // namespace

// Both models start from the kind's coefficients and default config, so the stage is already
// configured on the profile's default emphasis before prepare.
template <typename T>
ColourStage<T>::ColourStage(ColourStageKind kind, VectorMath vectorMath)
    : stageProfile(colourStageProfile(kind)), stageConfig(defaultColourStageConfig(kind)),
      models { WarmModel<T>(stageProfile.coefficients, vectorMath),
               WarmModel<T>(stageProfile.coefficients, vectorMath) },
      activeEmphasis(stageConfig.emphasis), pendingEmphasis(stageConfig.emphasis)
{
    for (auto& model : models)
        model.setConfig(effectiveWarmConfig(activeEmphasis));
}

template <typename T>
bool ColourStage<T>::isRequested() const noexcept
{
    return stageConfig.enabled && stageConfig.model == ColourModel::warmV1 && stageConfig.amount > 0.0;
}

template <typename T>
bool ColourStage<T>::isExactIdentity() const noexcept
{
    // False during a transition, since the output is then a blend of two models.
    return prepared && !transitioning && models[activeModel].isExactIdentity();
}

template <typename T>
WarmModelConfig ColourStage<T>::effectiveWarmConfig(WarmEmphasis emphasis) const noexcept
{
    // A stage that is not requested passes amount 0 to its models while keeping drive, calibration
    // and the DC blocker setting.
    return { stageConfig.driveDb, isRequested() ? stageConfig.amount : 0.0, stageConfig.calibrationDbfs, emphasis,
             stageConfig.dcBlocker };
}

template <typename T>
void ColourStage<T>::setConfig(const ColourStageConfig& config) noexcept
{
    stageConfig = sanitised(config, stageProfile);
    const WarmEmphasis emphasis = stageConfig.emphasis;

    // Before prepare there is no audio to fade, so both models take the new emphasis at once.
    if (!prepared)
    {
        activeEmphasis = pendingEmphasis = emphasis;
        for (auto& model : models)
            model.setConfig(effectiveWarmConfig(emphasis));
        return;
    }

    // Going back to the audible emphasis drops any transition in flight; a change while the stage
    // adds nothing and the active model is an exact identity switches both models at once;
    // otherwise a transition starts, unless one towards the same emphasis is already running, so
    // repeating the same call does not restart the warmup.
    if (emphasis == activeEmphasis)
        cancelTransition();
    else if (effectiveWarmConfig(emphasis).amount == 0.0 && models[activeModel].isExactIdentity())
        prepareBothForEmphasis(emphasis); // nothing to hear, so nothing to fade
    else if (!(transitioning && pendingEmphasis == emphasis))
        startEmphasisTransition(emphasis);

    // Non-emphasis settings reach the audible model immediately, and the warming idle model keeps
    // pendingEmphasis along with the new settings.
    models[activeModel].setConfig(effectiveWarmConfig(activeEmphasis));
    if (transitioning)
        models[idleModel].setConfig(effectiveWarmConfig(pendingEmphasis));
}

template <typename T>
bool ColourStage<T>::prepare(double rate, std::size_t maximumBlockSize, std::size_t channels)
{
    // Cleared first so that a refused or failed preparation leaves the stage unprepared and
    // processWithLinearReference returns at once.
    prepared = false;
    if (channels < 1 || channels > WarmModel<T>::maximumChannels || maximumBlockSize == 0 || !std::isfinite(rate)
        || rate <= 0.0)
        return false;

    sampleRate = rate;
    maximumBlock = maximumBlockSize;
    preparedChannels = channels;
    // Planar buffers, one run of maximumBlockSize samples per channel, indexed by idleChannel.
    idleSignal.assign(maximumBlockSize * channels, T {});
    idleReference.assign(maximumBlockSize * channels, T {});

    activeModel = 0;
    idleModel = 1;
    activeEmphasis = pendingEmphasis = stageConfig.emphasis;
    // The fade length depends only on the rate, so it is computed here once.
    fadeLength = samplesIn(kEmphasisFadeSeconds, rate);
    // A transition from before is dropped; both models are then configured on the current emphasis
    // and prepared, and if either fails, false is returned with prepared still false.
    cancelTransition();
    for (std::size_t index = 0; index < models.size(); ++index)
    {
        models[index].setConfig(effectiveWarmConfig(activeEmphasis));
        if (!prepareModel(index))
            return false;
    }
    prepared = true;
    return true;
}

template <typename T>
void ColourStage<T>::reset() noexcept
{
    // Before prepare there is nothing to reset; afterwards both models are re-prepared and reset
    // on the configured emphasis, which also drops any transition in flight.
    if (prepared)
        prepareBothForEmphasis(stageConfig.emphasis);
}

template <typename T>
bool ColourStage<T>::prepareModel(std::size_t index) noexcept
{
    return models[index].prepare(sampleRate, maximumBlock, preparedChannels);
}

template <typename T>
void ColourStage<T>::prepareBothForEmphasis(WarmEmphasis emphasis) noexcept
{
    activeEmphasis = pendingEmphasis = emphasis;
    for (std::size_t index = 0; index < models.size(); ++index)
    {
        models[index].setConfig(effectiveWarmConfig(emphasis));
        if (prepared)
            prepareModel(index); // cannot fail: the stage's own preparation checked the same arguments
        // Each model's state is cleared after it is configured, so both start together on the same
        // emphasis.
        models[index].reset();
    }
    // Model 0 becomes the audible one again, whichever was audible before.
    activeModel = 0;
    idleModel = 1;
    cancelTransition();
}

template <typename T>
void ColourStage<T>::startEmphasisTransition(WarmEmphasis emphasis) noexcept
{
    // The idle model is the one that is not audible; if preparing it fails, no transition starts
    // and the active model keeps playing alone.
    idleModel = 1 - activeModel;
    pendingEmphasis = emphasis;
    models[idleModel].setConfig(effectiveWarmConfig(emphasis));
    if (!prepareModel(idleModel))
        return;
    // Warmup counts whole samples of unheard running before the fade begins; at 44.1 kHz, 0.02 s
    // gives 882.
    warmupRemaining = samplesIn(kEmphasisWarmupSeconds, sampleRate);
    fadeRemaining = fadeLength;
    transitioning = true;
}

template <typename T>
void ColourStage<T>::cancelTransition() noexcept
{
    transitioning = false;
    warmupRemaining = 0;
    fadeRemaining = 0;
}

template <typename T>
void ColourStage<T>::finishTransitionIfReady() noexcept
{
    // Both counters must be spent; since this runs only after a whole block is mixed, the swap
    // falls on a block boundary.
    if (!transitioning || warmupRemaining > 0 || fadeRemaining > 0)
        return;
    std::swap(activeModel, idleModel);
    activeEmphasis = pendingEmphasis;
    transitioning = false;
    // The retired model is given the now-active emphasis, so both models share one config again,
    // as they do outside a transition.
    models[idleModel].setConfig(effectiveWarmConfig(activeEmphasis));
}

template <typename T>
T* ColourStage<T>::idleChannel(std::vector<T>& buffer, std::size_t channel) noexcept
{
    // Channel c's run starts at c * maximumBlock, e.g. channel 1 with a 512-sample block starts at
    // element 512.
    return buffer.data() + channel * maximumBlock;
}

template <typename T>
double ColourStage<T>::nextIdleWeight() noexcept
{
    // During warmup the weight is 0, so the audible output is untouched. Afterwards it rises
    // linearly as fadeRemaining counts down: with fadeLength 240 the first fade sample gets 1 -
    // 240/240 = 0, the next 1/240, and once fadeRemaining reaches 0 the weight stays at 1.
    if (warmupRemaining > 0)
    {
        --warmupRemaining;
        return 0.0;
    }
    const double weight = 1.0 - static_cast<double>(fadeRemaining) / static_cast<double>(fadeLength);
    if (fadeRemaining > 0)
        --fadeRemaining;
    return weight;
}

template <typename T>
void ColourStage<T>::process(T* const* io, std::size_t channels, std::size_t samples) noexcept
{
    processWithLinearReference(io, nullptr, channels, samples);
}

template <typename T>
void ColourStage<T>::processWithLinearReference(T* const* io, T* const* reference, std::size_t channels,
                                                std::size_t samples) noexcept
{
    // A block longer than the prepared maximum is dropped whole, since the idle buffers hold only
    // maximumBlock samples per channel.
    if (!prepared || io == nullptr || channels == 0 || samples == 0 || samples > maximumBlock)
        return;
    channels = std::min(channels, preparedChannels);
    // Checked here once, so that neither model refuses a call the other runs.
    if (!channelPointersValid(io, reference, channels))
        return;

    if (!transitioning)
    {
        // Outside a transition only the audible model runs, with no copy and no mix.
        models[activeModel].processWithLinearReference(io, reference, channels, samples);
        return;
    }

    std::array<T*, WarmModel<T>::maximumChannels> idle {};
    std::array<T*, WarmModel<T>::maximumChannels> idleReferenceChannels {};
    for (std::size_t channel = 0; channel < channels; ++channel)
    {
        idle[channel] = idleChannel(idleSignal, channel);
        idleReferenceChannels[channel] = idleChannel(idleReference, channel);
        // The idle model's input is copied before the audible model runs on io.
        std::copy_n(io[channel], samples, idle[channel]);
    }
    models[activeModel].processWithLinearReference(io, reference, channels, samples);
    // The idle reference is passed only when the caller gave one, so both models either produce a
    // reference or neither does.
    models[idleModel].processWithLinearReference(idle.data(), reference != nullptr ? idleReferenceChannels.data()
                                                                                   : nullptr,
                                                 channels, samples);
    mixIdleInto(io, reference, channels, samples);
    // Checked once per block, so a fade that ends mid-block still swaps only here.
    finishTransitionIfReady();
}

template <typename T>
void ColourStage<T>::mixIdleInto(T* const* io, T* const* reference, std::size_t channels, std::size_t samples) noexcept
{
    for (std::size_t i = 0; i < samples; ++i)
    {
        const double idleWeight = nextIdleWeight();
        if (idleWeight == 0.0)
            continue; // unheard: the audible output stays exactly as it is
        for (std::size_t channel = 0; channel < channels; ++channel)
        {
            // One weight per sample index, shared by every channel.
            io[channel][i] = blend(io[channel][i], idleChannel(idleSignal, channel)[i], idleWeight);
            if (reference != nullptr)
                reference[channel][i] = blend(reference[channel][i], idleChannel(idleReference, channel)[i],
                                              idleWeight);
        }
    }
}

// Matches the extern template declarations, so these two types are the only ones built.
template class ColourStage<float>;
template class ColourStage<double>;

} // namespace tvo::dsp
