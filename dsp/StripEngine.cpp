/*
 * Runs the strip at the host rate for float or double samples, each precision in its own
 * processing state. prepare checks its arguments, picks a quality profile, sizes every buffer and
 * prepares both states. setParameters only stores sanitised settings and marks both states
 * pending; processImpl hands them to the stages at the start of each chunk. Each chunk is trimmed,
 * run through the chain unless idle, crossfaded against the input delayed by the chain's latency,
 * passed through the stereo stage and written out with match gain and the bypass crossfade. An
 * idle, priming, engaged and disengaging state machine starts the chain only when it is needed and
 * fades it out when it is not.
 */
#include "dsp/StripEngine.h"

#include "dsp/Decibels.h"
#include "dsp/ScopedDenormalFlush.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tvo::dsp
{
namespace
{
// The engage and bypass mixes move by this much per host sample, so a full fade from 0 to 1 takes
// kCrossfadeSamples host samples; the min and max around each step stop it exactly at 0 or 1.
constexpr double kCrossfadeStep = 1.0 / static_cast<double>(kCrossfadeSamples);

// Stores into a sample, held to the finite range of T: the stages after this
// point add gain, and a finite input must never leave the strip as infinity.
template <typename T>
T saturated(double value) noexcept
{
    constexpr double largest = static_cast<double>(std::numeric_limits<T>::max());
    // Clamped in double before the cast, so a value such as 1e39 stored as float becomes the
    // largest finite float rather than infinity.
    return static_cast<T>(std::clamp(value, -largest, largest));
}

double trimGainFor(double trimDb) noexcept
{
    // The trim is clamped to plus or minus kMaximumInputTrimDb before conversion, whatever value
    // setParameters was given.
    return decibelsToGain(std::clamp(trimDb, -kMaximumInputTrimDb, kMaximumInputTrimDb));
}

// True when a * b * c fits in size_t with room for the element size.
template <typename T>
bool fitsInBuffer(std::size_t a, std::size_t b, std::size_t c) noexcept
{
    // The limit counts elements of T, so the byte size of a buffer of limit elements still fits in
    // ptrdiff_t.
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T);
    if (a == 0 || b == 0 || c == 0)
        return true;
    // Both products are tested by division, so neither can wrap while being checked; e.g. with
    // limit 100, a 10, b 5 and c 3, 10 <= 20 holds but 50 <= 33 fails, and the sizes are refused.
    return a <= limit / b && a * b <= limit / c;
}

QualityProfile unpreparedProfile() noexcept
{
    // The profile of an engine that has not been prepared: invalid, with no rates, stages or
    // latency, and a factor of 1 rather than 0.
    QualityProfile profile {};
    profile.valid = false;
    profile.quality = Quality::standard;
    profile.hostRate = 0.0;
    profile.commonRate = 0.0;
    profile.factor = 1;
    profile.stages = 0;
    profile.latency = 0;
    return profile;
}
} // namespace

// Both precision states are built with the same vector maths; prepare must still run before
// process does anything.
StripEngine::StripEngine(VectorMath vectorMath)
    : profile(unpreparedProfile()), floatState(vectorMath), doubleState(vectorMath)
{
}

// Float calls always use floatState and double calls doubleState, so the two precisions never
// share filter histories, delay lines or ramps.
template <>
StripEngine::ProcessingState<float>& StripEngine::stateFor<float>() noexcept
{
    return floatState;
}

template <>
StripEngine::ProcessingState<double>& StripEngine::stateFor<double>() noexcept
{
    return doubleState;
}

template <>
const StripEngine::ProcessingState<float>& StripEngine::processingState<float>() const noexcept
{
    return floatState;
}

template <>
const StripEngine::ProcessingState<double>& StripEngine::processingState<double>() const noexcept
{
    return doubleState;
}

// ---- settings views --------------------------------------------------------

bool StripEngine::inputColourRequested() const noexcept
{
    // Each settings view derives its config from storedParameters on every call, so it always
    // reflects the last setParameters.
    return dsp::inputColourRequested(storedParameters);
}

bool StripEngine::outputColourRequested() const noexcept
{
    return dsp::outputColourRequested(storedParameters);
}

ColourStageConfig StripEngine::inputColourConfig() const noexcept
{
    return colourStageConfigOf(storedParameters, ColourStageKind::input);
}

ColourStageConfig StripEngine::outputColourConfig() const noexcept
{
    return colourStageConfigOf(storedParameters, ColourStageKind::output);
}

FilterEqConfig StripEngine::mainFilterConfig() const noexcept
{
    return cutFilterView(storedParameters.filters);
}

FilterEqConfig StripEngine::equalizerConfig() const noexcept
{
    return equaliserView(storedParameters.filters);
}

StereoOutputConfig StripEngine::stereoOutputConfig() const noexcept
{
    return stereoOutputConfigOf(storedParameters);
}

template <typename T>
bool StripEngine::internalProcessingRequested(const ProcessingState<T>& state) const noexcept
{
    // Requested when the settings ask for a stage, or when a stage model has not yet reached an
    // exact identity, so the chain keeps running while a stage still fades towards neutral.
    if (inputColourRequested() || outputColourRequested() || !storedParameters.filters.isExactIdentity())
        return true;
    if (!state.inputColour.isExactIdentity() || !state.outputColour.isExactIdentity()
        || !state.cutFilters.isExactIdentity())
        return true;
    // The route stages are judged only by their models, so a route counts as requested until all
    // three of its models are exact identities.
    return std::any_of(state.routes.begin(), state.routes.end(), [](const Route<T>& route) {
        return !route.equaliser.isExactIdentity() || !route.compressor.isExactIdentity()
               || !route.gate.isExactIdentity();
    });
}

// The only two instantiations; processImpl and resetState use them.
template bool StripEngine::internalProcessingRequested(const ProcessingState<float>&) const noexcept;
template bool StripEngine::internalProcessingRequested(const ProcessingState<double>&) const noexcept;

// ---- preparation, settings, reset -----------------------------------------

void StripEngine::checkPreparationArguments(double sampleRate, std::size_t maximumBlockSize, std::size_t channels)
{
    // The negated comparison would reject NaN even without the isfinite test.
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0))
        throw std::invalid_argument("sample rate must be positive and finite");
    if (maximumBlockSize == 0)
        throw std::invalid_argument("maximum block size must be greater than zero");
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("Tarvo's Zuzuz supports one or two channels");
}

void StripEngine::prepare(double sampleRate, std::size_t maximumBlockSize, std::size_t channels)
{
    checkPreparationArguments(sampleRate, maximumBlockSize, channels);
    // From here on the stored sizes change, so the old buffers no longer fit.
    prepared = false;
    channelCount = channels;
    maximumBlock = maximumBlockSize;
    // Quality 1 selects the high profile and every other value the standard one; the quality is
    // read only here, so a later setParameters does not change the profile without another
    // prepare.
    profile = selectQualityProfile(sampleRate, storedParameters.quality == 1 ? Quality::high : Quality::standard);
    if (!profile.valid)
        throw std::invalid_argument("unsupported sample rate");
    // Checked before any buffer is resized, so a refused block size throws before either state has
    // been touched.
    checkBufferSizes();

    hostRate = sampleRate;
    // The trimmed and dry delay lines both have this length, so the dry signal is delayed exactly
    // as far as the wet one: profile.latency plus the alignment ring.
    latency = profile.latency + kAlignmentDelaySamples;
    // Both precisions are prepared, so the host may switch between float and double calls without
    // preparing again.
    prepareState(floatState);
    prepareState(doubleState);
    analyser.prepare(hostRate, channelCount);
    // Reset after preparing, so every stage starts from the stored settings with cleared buffers
    // and no ramps in progress.
    resetState(floatState);
    resetState(doubleState);
    telemetry.reset();
    analyser.reset();
    engineDiagnostics = {};
    // Set only after every step has succeeded; an exception on the way leaves the engine
    // unprepared.
    prepared = true;
}

// The largest buffers hold a block at the common rate for both sidechain
// channels; a block limit whose products would wrap is refused here rather
// than sized short.
void StripEngine::checkBufferSizes() const
{
    // The common-rate block is maximumBlock times factor, and the widest buffer holds
    // kMaximumChannels channels of it.
    if (!fitsInBuffer<double>(maximumBlock, profile.factor, PlanarBuffer<double>::kMaximumChannels))
        throw std::invalid_argument("maximum block size overflows buffer capacity");
}

template <typename T>
void StripEngine::prepareState(ProcessingState<T>& state)
{
    // commonBlock cannot wrap here because checkBufferSizes has already checked maximumBlock times
    // factor.
    const std::size_t factor = profile.factor;
    const std::size_t commonBlock = maximumBlock * factor;
    const double commonRate = profile.commonRate;

    // The main converter carries the strip's own channels; the sidechain converter is always
    // prepared for two.
    if (!state.mainConverter.prepare(profile, maximumBlock, channelCount))
        throw std::runtime_error("failed to prepare common-rate processor");
    if (!state.sidechainConverter.prepare(profile, maximumBlock, 2))
        throw std::runtime_error("failed to prepare sidechain converter");

    // Each stage is given its config before prepare, so it starts from the current settings rather
    // than its defaults.
    state.inputColour.setConfig(inputColourConfig());
    state.outputColour.setConfig(outputColourConfig());
    if (!state.inputColour.prepare(commonRate, commonBlock, channelCount)
        || !state.outputColour.prepare(commonRate, commonBlock, channelCount))
        throw std::runtime_error("failed to prepare colour stages");

    state.cutFilters.setConfig(mainFilterConfig());
    if (!state.cutFilters.prepare(commonRate, commonBlock, channelCount, kFilterTransitionBase, factor))
        throw std::runtime_error("failed to prepare main filters");

    for (auto& route : state.routes)
    {
        route.equaliser.setConfig(equalizerConfig());
        route.compressor.setConfig(storedParameters.compressor);
        route.gate.setConfig(storedParameters.gate);
        if (!route.equaliser.prepare(commonRate, commonBlock, channelCount, kFilterTransitionBase, factor)
            || !route.compressor.prepare(commonRate, commonBlock, channelCount)
            || !route.gate.prepare(commonRate, commonBlock, channelCount))
            throw std::runtime_error("failed to prepare route bank");
    }

    // The stereo stage runs at the host rate after the mix, not at the common rate.
    state.stereoOutput.setConfig(stereoOutputConfig());
    if (!state.stereoOutput.prepare(hostRate, channelCount))
        throw std::runtime_error("failed to prepare stereo output");

    for (auto& route : state.routes)
        for (auto* buffer : { &route.postEq, &route.postCompressor })
            buffer->resize(channelCount, commonBlock);
    // Only the pre-EQ route gets a signal buffer of its own.
    state.routes[kPreEqRoute].signal.resize(channelCount, commonBlock);
    // The trimmed and dry delays are rings of latency samples indexed by delayPosition; the
    // alignment ring holds kAlignmentDelaySamples.
    state.trimmedDelay.resize(channelCount, latency);
    state.alignmentRing.resize(channelCount, kAlignmentDelaySamples);
    state.dryDelay.resize(channelCount, latency);
    for (auto* buffer : { &state.dry, &state.trimmed, &state.wet, &state.mixed, &state.delayedDry })
        buffer->resize(channelCount, maximumBlock);
    // The sidechain input is always two channels at the host rate, whatever the strip's channel
    // count.
    state.sidechainInput.resize(2, maximumBlock);
    for (auto* buffer : { &state.linearReference, &state.postInputColour, &state.postEqMix, &state.postCompressorMix })
        buffer->resize(channelCount, commonBlock);
}

template <typename T>
void StripEngine::resetState(ProcessingState<T>& state) noexcept
{
    state.mainConverter.reset();
    state.sidechainConverter.reset();

    // The configs are applied again before each reset, so every model is cleared at the stored
    // settings rather than at the ones it last held.
    state.inputColour.setConfig(inputColourConfig());
    state.inputColour.reset();
    state.outputColour.setConfig(outputColourConfig());
    state.outputColour.reset();
    state.cutFilters.setConfig(mainFilterConfig());
    state.cutFilters.reset();
    for (auto& route : state.routes)
    {
        route.equaliser.setConfig(equalizerConfig());
        route.equaliser.reset();
        route.compressor.setConfig(storedParameters.compressor);
        route.compressor.reset();
        route.gate.setConfig(storedParameters.gate);
        route.gate.reset();
        route.signal.clear();
        route.postEq.clear();
        route.postCompressor.clear();
    }
    state.stereoOutput.setConfig(stereoOutputConfig());
    state.stereoOutput.reset();

    for (auto* buffer : { &state.trimmedDelay, &state.alignmentRing, &state.dryDelay, &state.dry, &state.trimmed,
                          &state.wet, &state.sidechainInput, &state.linearReference, &state.postInputColour,
                          &state.postEqMix, &state.postCompressorMix, &state.mixed, &state.delayedDry })
        buffer->clear();
    state.delayPosition = 0;
    state.alignmentPosition = 0;
    state.primingRemaining = 0;
    // With the rings cleared, the sidechain counts as having been silent for the whole settling
    // time.
    state.silentSidechainSamples = kSidechainSettleSamples; // the rings were just cleared

    // Every mix and gain is set straight to its target here, without a fade: bypass to 1 or 0,
    // match gain to unity with no ramp in progress.
    state.bypassMix = storedParameters.bypass ? 1.0 : 0.0;
    // The target of 1 means that, with match enabled, the next updateMatchTarget ramps from unity
    // to the stored trim.
    state.matchGain = state.matchGainTarget = 1.0;
    state.matchGainStep = 0.0;
    state.matchGainRemaining = 0;

    // Decided after the resets, so the models are judged at the new settings; a requested chain is
    // engaged at once, with no priming, because every delay line has just been cleared.
    const bool requested = internalProcessingRequested(state);
    state.engageMix = requested ? 1.0 : 0.0;
    state.engagement = requested ? EngagementState::engaged : EngagementState::idle;

    const bool preEq = storedParameters.gatePosition == GatePosition::preEq;
    // One-hot route weights: the first route when the gate is not pre-EQ, the second when it is.
    state.routeWeights = { preEq ? 0.0 : 1.0, preEq ? 1.0 : 0.0 };
    state.tapWeights = {};
    // The audition tap picks one of four weights; any tap not listed selects the fourth.
    switch (storedParameters.auditionTap)
    {
    case AuditionTap::afterInputColour: state.tapWeights[0] = 1.0; break;
    case AuditionTap::afterEqualiser: state.tapWeights[1] = 1.0; break;
    case AuditionTap::afterCompressor: state.tapWeights[2] = 1.0; break;
    default: state.tapWeights[3] = 1.0; break;
    }
    // Every stage already holds the stored settings, so the next chunk has nothing to push.
    state.settingsPending = false;
}

void StripEngine::setParameters(const EngineParameters& newParameters) noexcept
{
    // Only stored here; the stages receive the new settings at the start of the next chunk, from
    // pushSettings.
    storedParameters = sanitizeEngineParameters(newParameters);
    // The trim gain is computed once per settings change rather than per chunk.
    inputTrimGain = trimGainFor(storedParameters.inputTrimDb);
    // Both states are marked, since either precision may be the next one to process.
    floatState.settingsPending = true;
    doubleState.settingsPending = true;
}

void StripEngine::reset() noexcept
{
    // Clears everything that prepare clears, without resizing buffers or choosing a new profile.
    resetState(floatState);
    resetState(doubleState);
    telemetry.reset();
    analyser.reset();
    engineDiagnostics = {};
}

template <typename T>
void StripEngine::pushSettings(ProcessingState<T>& state) noexcept
{
    if (!state.settingsPending)
        return;
    state.inputColour.setConfig(inputColourConfig());
    state.outputColour.setConfig(outputColourConfig());
    state.cutFilters.setConfig(mainFilterConfig());
    // Built once and given to both routes, so their equalisers always get the same config.
    const FilterEqConfig equaliser = equalizerConfig();
    for (auto& route : state.routes)
    {
        route.equaliser.setConfig(equaliser);
        route.compressor.setConfig(storedParameters.compressor);
        route.gate.setConfig(storedParameters.gate);
    }
    state.stereoOutput.setConfig(stereoOutputConfig());
    // Reached only when settings were pending, so a chunk without changes skips every setConfig
    // call.
    state.settingsPending = false;
}

// Converters and models start afresh (with the settings they hold); the
// weights are kept, so a change made while idle fades in on engagement.
template <typename T>
void StripEngine::clearChain(ProcessingState<T>& state) noexcept
{
    state.mainConverter.reset();
    state.sidechainConverter.reset();
    state.silentSidechainSamples = kSidechainSettleSamples; // the rings were just cleared
    state.inputColour.reset();
    state.outputColour.reset();
    state.cutFilters.reset();
    for (auto& route : state.routes)
    {
        route.equaliser.reset();
        route.compressor.reset();
        route.gate.reset();
    }
    // Cleared so that wet samples from before the chain stopped cannot be mixed in after it starts
    // again; the dry and trimmed delays keep running, since they carry the audible signal.
    state.alignmentRing.clear();
    state.alignmentPosition = 0;
}

void StripEngine::initializeGatePreparationFrom(const StripEngine& source, bool allowed) noexcept
{
    const auto external = [](const StripEngine& engine) {
        return engine.storedParameters.gate.sidechainSource == SidechainSource::external;
    };
    // The gate state is handed over only when the gate position, the use of an external sidechain,
    // the host rate, the rate factor and the channel count all match exactly; otherwise every gate
    // imports a default state.
    const bool handOver = allowed && storedParameters.gatePosition == source.storedParameters.gatePosition
                          && external(*this) == external(source) && hostRate == source.hostRate
                          && profile.factor == source.profile.factor && channelCount == source.channelCount;

    const auto transfer = [&](auto& gate, const auto& sourceGate) {
        // The config is applied before the import, so the imported state meets the settings it
        // will run with.
        gate.setConfig(storedParameters.gate);
        gate.importPreparationState(handOver ? sourceGate.exportPreparationState() : GatePreparationState {});
    };
    for (std::size_t route = 0; route < 2; ++route)
        transfer(floatState.routes[route].gate, source.floatState.routes[route].gate);
    for (std::size_t route = 0; route < 2; ++route)
        transfer(doubleState.routes[route].gate, source.doubleState.routes[route].gate);
}

// ---- the host-rate path ----------------------------------------------------

void StripEngine::process(float* const* io, std::size_t channels, std::size_t samples) noexcept
{
    // Without a sidechain a null pointer and zero channels are passed, which processImpl treats as
    // no sidechain.
    processImpl<float>(io, channels, samples, nullptr, 0);
}

void StripEngine::process(float* const* io, std::size_t channels, std::size_t samples,
                          const float* const* sidechain, std::size_t sidechainChannels) noexcept
{
    processImpl<float>(io, channels, samples, sidechain, sidechainChannels);
}

void StripEngine::process(double* const* io, std::size_t channels, std::size_t samples) noexcept
{
    processImpl<double>(io, channels, samples, nullptr, 0);
}

void StripEngine::process(double* const* io, std::size_t channels, std::size_t samples,
                          const double* const* sidechain, std::size_t sidechainChannels) noexcept
{
    processImpl<double>(io, channels, samples, sidechain, sidechainChannels);
}

template <typename T>
void StripEngine::processImpl(T* const* io, std::size_t channels, std::size_t samples, const T* const* sidechain,
                              std::size_t sidechainChannels) noexcept
{
    // The peaks are cleared on every call, even one that returns early, so they describe only this
    // call; the non-finite input count is not cleared and keeps adding up until reset or prepare.
    engineDiagnostics.peakCompressorGainReductionDb = 0.0;
    engineDiagnostics.outputPeak = 0.0;
    if (!prepared || io == nullptr || channels == 0 || samples == 0)
        return;
    // Host channels beyond the prepared count are never read or written.
    const std::size_t active = std::min(channels, channelCount);
    if (std::any_of(io, io + active, [](const T* channel) { return channel == nullptr; }))
        return;

    // A sidechain is used only with one or two channels and non-null pointers; anything else is
    // treated as absent rather than refusing the call.
    const bool sidechainValid = (sidechainChannels == 1 || sidechainChannels == 2) && sidechain != nullptr
                                && sidechain[0] != nullptr && (sidechainChannels == 1 || sidechain[1] != nullptr);
    const Sidechain<T> hostSidechain { sidechainValid ? sidechain : nullptr, sidechainValid ? sidechainChannels : 0 };

    // Denormals are flushed for the whole call.
    const ScopedDenormalFlush flushDenormals;
    auto& state = stateFor<T>();
    for (std::size_t offset = 0; offset < samples;)
    {
        // Settings reach the stages only at chunk boundaries, so a change made between calls
        // applies from the first sample of the next call.
        pushSettings(state);
        std::size_t chunk = std::min(maximumBlock, samples - offset);
        // The engagement is decided once per chunk; startState says whether the chain runs for
        // this chunk, even if the crossfade below turns it idle on the way.
        const EngagementState startState = updateEngagement(state);
        // While the chain only settles, the chunk is cut to settlingChunk, so the next engagement
        // decision falls on the same sample whatever block sizes the host uses.
        if (settlingSampleBySample(state))
            chunk = std::min(chunk, settlingChunk(state));

        conditionInput(state, io, active, offset, chunk);
        // When idle the chain does not run; telemetry is given the trimmed signal as both its
        // input and its output.
        if (startState == EngagementState::idle)
            telemetry.capture(state.trimmed.data(), state.trimmed.data(), active, chunk, hostRate, false);
        else
            runChain(state, active, chunk, offset, hostSidechain);

        // The order matters: the crossfade fills mixed, the stereo stage changes it in place, the
        // analyser compares it with the delayed dry input before match gain and bypass, and
        // writeOutput reads both.
        const bool becameIdle = mixWithDelayedInput(state, active, chunk, startState);
        applyStereoOutput(state, active, chunk);
        analyser.process(state.delayedDry.data(), state.mixed.data(), active, chunk);
        // A match change is picked up after the analyser has seen the chunk; its ramp advances
        // sample by sample in writeOutput.
        updateMatchTarget(state);
        writeOutput(state, io, active, offset, chunk);

        // A chain that faded out completely is cleared at once, so starting again later begins
        // from silence.
        if (becameIdle && state.engagement == EngagementState::idle)
        {
            clearChain(state);
            state.primingRemaining = 0;
        }
        offset += chunk;
    }
}

template <typename T>
StripEngine::EngagementState StripEngine::updateEngagement(ProcessingState<T>& state) noexcept
{
    const bool requested = internalProcessingRequested(state);
    switch (state.engagement)
    {
    case EngagementState::idle:
        if (requested)
        {
            // An idle chain holds nothing useful, so it is cleared, then run for latency host
            // samples at a mix of 0 while its delays fill, before it fades in.
            clearChain(state);
            state.primingRemaining = latency;
            state.engageMix = 0.0;
            state.engagement = EngagementState::priming;
        }
        break;
    case EngagementState::priming:
        // A priming chain has not been heard yet, so it stops at once without a fade.
        if (!requested)
        {
            clearChain(state);
            state.primingRemaining = 0;
            state.engageMix = 0.0;
            state.engagement = EngagementState::idle;
        }
        break;
    case EngagementState::engaged:
        // An engaged chain is not stopped here; mixWithDelayedInput fades it out and only then
        // makes it idle.
        if (!requested)
            state.engagement = EngagementState::disengaging;
        break;
    case EngagementState::disengaging:
        // A fade-out that is asked for again turns back into a fade-in from the current mix,
        // without clearing the chain.
        if (requested)
            state.engagement = EngagementState::engaged;
        break;
    }
    return state.engagement;
}

// While the settings are neutral but models still settle or the chain fades
// out, the engagement is decided again after every host sample, so the chain
// stops at the same sample however the host cuts its blocks.
template <typename T>
bool StripEngine::settlingSampleBySample(const ProcessingState<T>& state) const noexcept
{
    // True only when the chain runs although no colour stage and no filter is asked for and every
    // compressor and gate aims at identity, so the chain runs only while its models settle or it
    // fades.
    if (state.engagement == EngagementState::idle || inputColourRequested() || outputColourRequested()
        || !storedParameters.filters.isExactIdentity())
        return false;
    return std::all_of(state.routes.begin(), state.routes.end(), [](const Route<T>& route) {
        return route.compressor.isIdentityTarget() && route.gate.isIdentityTarget();
    });
}

// An engaged chain whose filter model is not yet an exact identity stays
// requested until that model's next control update or transition end, so
// the engagement is decided the same after every host sample up to the one
// that holds it; the chunk may run to there.
template <typename T>
std::size_t StripEngine::settlingChunk(const ProcessingState<T>& state) const noexcept
{
    // While priming or disengaging the engagement changes within the chunk, so only one sample at
    // a time is allowed.
    if (state.engagement != EngagementState::engaged)
        return 1;
    std::size_t unchanged = 0;
    bool requested = false;
    for (const FilterEqModel<T>* model : { &state.cutFilters, &state.routes[0].equaliser, &state.routes[1].equaliser })
        if (!model->isExactIdentity())
        {
            requested = true;
            unchanged = std::max(unchanged, model->samplesBeforeIdentityCanChange());
        }
    // Common-rate samples are turned into host samples by dividing by the factor; e.g. 10
    // unchanged samples at a factor of 4 give 10 / 4 + 1 = 3 host samples.
    return requested ? unchanged / profile.factor + 1 : 1;
}

template <typename T>
void StripEngine::conditionInput(ProcessingState<T>& state, T* const* io, std::size_t channels, std::size_t offset,
                                 std::size_t samples) noexcept
{
    // Polarity inversion is folded into the trim gain, so one multiplication serves both.
    const double gain = storedParameters.polarityInverted ? -inputTrimGain : inputTrimGain;
    for (std::size_t c = 0; c < channels; ++c)
    {
        const T* input = io[c] + offset;
        T* dry = state.dry.channel(c);
        T* trimmed = state.trimmed.channel(c);
        for (std::size_t i = 0; i < samples; ++i)
        {
            T x = input[i];
            // Infinite and NaN inputs are counted and replaced by zero in both the dry and the
            // trimmed signal, so neither reaches the chain or the output.
            if (!std::isfinite(x))
            {
                ++engineDiagnostics.nonFiniteInputSamples;
                x = T {};
            }
            // dry keeps the untrimmed input for the bypass path and the analyser; only trimmed
            // carries trim and polarity.
            dry[i] = x;
            trimmed[i] = saturated<T>(static_cast<double>(x) * gain);
        }
    }
}

// Returns whether the chain faded out completely during the chunk.
template <typename T>
bool StripEngine::mixWithDelayedInput(ProcessingState<T>& state, std::size_t channels, std::size_t samples,
                                      EngagementState startState) noexcept
{
    const bool chainRan = startState != EngagementState::idle;
    bool becameIdle = false;
    for (std::size_t i = 0; i < samples; ++i)
    {
        // engageMix moves down by one step per sample while disengaging, and up while engaged and
        // below 1; while priming or idle it stays where it is.
        double m = state.engageMix;
        if (state.engagement == EngagementState::disengaging)
        {
            m = std::max(0.0, m - kCrossfadeStep);
            state.engageMix = m;
            // Only here does a fade-out end, on the exact sample where the mix reaches 0.
            if (m == 0.0)
            {
                state.engagement = EngagementState::idle;
                becameIdle = true;
            }
        }
        else if (state.engagement == EngagementState::engaged && m < 1.0)
        {
            m = std::min(1.0, m + kCrossfadeStep);
            state.engageMix = m;
        }

        // Each ring is read and then written at the same position, so the value read was written
        // latency samples earlier; e.g. with a latency of 3, the sample stored at time t comes out
        // at t + 3.
        const std::size_t p = state.delayPosition;
        for (std::size_t c = 0; c < channels; ++c)
        {
            T& delayedTrimmed = state.trimmedDelay.channel(c)[p];
            T& delayedInput = state.dryDelay.channel(c)[p];
            const double a = static_cast<double>(delayedTrimmed);
            const T b = delayedInput;
            delayedTrimmed = state.trimmed.channel(c)[i];
            delayedInput = state.dry.channel(c)[i];
            if (chainRan)
            {
                // The wet signal passes through the alignment ring, which adds
                // kAlignmentDelaySamples, the part of latency beyond profile.latency.
                T& aligned = state.alignmentRing.channel(c)[state.alignmentPosition];
                const double w = static_cast<double>(aligned);
                aligned = state.wet.channel(c)[i];
                // Saturated because the crossfaded sum of two finite values can still exceed the
                // range of T.
                state.mixed.channel(c)[i] = saturated<T>(a * (1.0 - m) + w * m);
            }
            else
            {
                // No chain output exists, so only the delayed trimmed signal, scaled by 1 - m,
                // goes out; when idle m is 0, so this is the delayed trimmed signal itself.
                state.mixed.channel(c)[i] = static_cast<T>(a * (1.0 - m));
            }
            state.delayedDry.channel(c)[i] = b;
        }
        // The alignment ring moves only when the chain ran, so its contents stay in step with the
        // wet samples written into it.
        if (chainRan)
            state.alignmentPosition = (state.alignmentPosition + 1) % kAlignmentDelaySamples;
        state.delayPosition = (p + 1) % latency;

        // Priming counts down only while priming, so it lasts exactly latency host samples; the
        // fade-in starts with the next sample.
        if (state.primingRemaining != 0 && state.engagement == EngagementState::priming
            && --state.primingRemaining == 0)
            state.engagement = EngagementState::engaged;
    }
    return becameIdle;
}

// The stereo stage leaves its samples untouched only from the call after its
// ramps have come to rest at neutral; the samples of the call in which they
// arrive still pass its mid/side arithmetic, which is not exact. Fed one
// sample at a time while it is not neutral, it stops touching the signal at
// the same sample however the host cuts its blocks.
template <typename T>
void StripEngine::applyStereoOutput(ProcessingState<T>& state, std::size_t channels, std::size_t samples) noexcept
{
    // The test runs before each sample, so a stage that is neutral costs one check per chunk and
    // processes nothing.
    for (std::size_t i = 0; i < samples && !state.stereoOutput.isExactIdentity(); ++i)
    {
        // One pointer per channel into this sample of mixed, so the stage works in place one
        // sample at a time.
        std::array<T*, 2> frame {};
        for (std::size_t c = 0; c < channels; ++c)
            frame[c] = state.mixed.channel(c) + i;
        state.stereoOutput.process(frame.data(), channels, 1);
    }
}

template <typename T>
void StripEngine::updateMatchTarget(ProcessingState<T>& state) noexcept
{
    const double target = storedParameters.matchEnabled ? decibelsToGain(storedParameters.matchTrimDb) : 1.0;
    // An unchanged target starts no new ramp, so a ramp in progress is not restarted each chunk.
    if (target == state.matchGainTarget && !std::isnan(target))
        return;
    state.matchGainTarget = target;
    // The ramp runs from the current gain, not from the old target, so a change made mid-ramp
    // carries on smoothly; e.g. at 48000 Hz a 0.05 s ramp would take 2400 samples, and from 1 to 2
    // each step would be 1/2400.
    state.matchGainRemaining =
        static_cast<std::size_t>(std::max(1LL, std::llround(hostRate * kMatchTrimRampSeconds)));
    state.matchGainStep = (target - state.matchGain) / static_cast<double>(state.matchGainRemaining);
}

template <typename T>
void StripEngine::writeOutput(ProcessingState<T>& state, T* const* io, std::size_t channels, std::size_t offset,
                              std::size_t samples) noexcept
{
    const double bypassTarget = storedParameters.bypass ? 1.0 : 0.0;
    // The peak carries on from earlier chunks, so it covers the whole call.
    double peak = engineDiagnostics.outputPeak;
    for (std::size_t i = 0; i < samples; ++i)
    {
        if (state.matchGainRemaining != 0)
        {
            state.matchGain += state.matchGainStep;
            // The last step sets the target exactly, so rounding left over from the added steps
            // does not remain in the gain.
            if (--state.matchGainRemaining == 0)
                state.matchGain = state.matchGainTarget;
        }
        // The bypass mix moves one crossfade step per sample towards the bypass setting, and stops
        // exactly on it.
        if (state.bypassMix < bypassTarget)
            state.bypassMix = std::min(bypassTarget, state.bypassMix + kCrossfadeStep);
        else if (state.bypassMix > bypassTarget)
            state.bypassMix = std::max(bypassTarget, state.bypassMix - kCrossfadeStep);

        const double bypassMix = state.bypassMix;
        for (std::size_t c = 0; c < channels; ++c)
        {
            // The dry side of the bypass is the delayed input, so bypassing keeps the strip's
            // latency and the crossfade stays aligned.
            const T dry = state.delayedDry.channel(c)[i];
            T y = dry;
            // Fully bypassed the strip's own signal is not mixed in at all, so
            // nothing it holds can reach the output.
            if (bypassMix != 1.0)
            {
                // Match gain is applied only to the strip signal, and the result is held within
                // the finite range before it is mixed.
                const T strip = saturated<T>(static_cast<double>(state.mixed.channel(c)[i]) * state.matchGain);
                y = saturated<T>(static_cast<double>(dry) * bypassMix + static_cast<double>(strip) * (1.0 - bypassMix));
            }
            io[c][offset + i] = y;
            peak = std::max(peak, std::abs(static_cast<double>(y)));
        }
    }
    engineDiagnostics.outputPeak = peak;
}

} // namespace tvo::dsp
