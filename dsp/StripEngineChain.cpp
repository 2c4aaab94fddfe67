// The strip's common-rate chain for one chunk: up-conversion of the signal and
// the sidechain, input colour beside its linear reference (for the distortion
// telemetry), cut filters, both orders of equaliser, compressor and gate run
// side by side and crossfaded by the gate position, output colour, the listen
// taps and down-conversion into the engine's wet buffer.
//
// Both routes always run, so a change of gate position can fade between two
// live signals. The route crossfade takes 64 host samples, the listen-tap
// crossfade 64 common-rate samples.

#include "dsp/StripEngine.h"

#include <algorithm>
#include <cstring>

namespace tvo::dsp
{
namespace
{
constexpr double kTapStep = 1.0 / static_cast<double>(kListenTapFadeSamples);

template <typename T>
void copyChannels(T* const* from, T* const* to, std::size_t channels, std::size_t samples) noexcept
{
    for (std::size_t c = 0; c < channels; ++c)
        if (from[c] != to[c])
            std::memcpy(to[c], from[c], samples * sizeof(T));
}

double towards(double weight, double target, double step) noexcept
{
    return weight + std::clamp(target - weight, -step, step);
}

template <std::size_t Count>
bool atTargets(const std::array<double, Count>& weights, const std::array<double, Count>& targets) noexcept
{
    return weights == targets;
}

std::array<double, 2> routeTargets(GatePosition position) noexcept
{
    return position == GatePosition::preEq ? std::array<double, 2> { 0.0, 1.0 } : std::array<double, 2> { 1.0, 0.0 };
}

// In the order of the tap weights: after input colour, after equaliser, after
// compressor, full chain.
constexpr std::array<double, 4> kFullChainTap { 0.0, 0.0, 0.0, 1.0 };

std::array<double, 4> tapTargets(AuditionTap tap) noexcept
{
    switch (tap)
    {
    case AuditionTap::afterInputColour: return { 1.0, 0.0, 0.0, 0.0 };
    case AuditionTap::afterEqualiser: return { 0.0, 1.0, 0.0, 0.0 };
    case AuditionTap::afterCompressor: return { 0.0, 0.0, 1.0, 0.0 };
    default: return kFullChainTap;
    }
}

template <typename T>
bool isSilent(const PlanarBuffer<T>& buffer, std::size_t samples) noexcept
{
    for (std::size_t c = 0; c < buffer.channels(); ++c)
        if (std::any_of(buffer.channel(c), buffer.channel(c) + samples, [](T x) { return x != T {}; }))
            return false;
    return true;
}
} // namespace

template <typename T>
void StripEngine::runChain(ProcessingState<T>& state, std::size_t channels, std::size_t samples, std::size_t offset,
                           Sidechain<T> hostSidechain) noexcept
{
    // Without conversion stages the converter hands back the block it was
    // given; the trimmed input must stay intact for the dry path, so the
    // chain works on a copy in wet.
    T* const* input = state.trimmed.data();
    if (profile.stages == 0)
    {
        copyChannels(state.trimmed.data(), state.wet.data(), channels, samples);
        input = state.wet.data();
    }
    const auto block = state.mainConverter.upsample(input, channels, samples);
    if (block.data == nullptr || block.sampleCount == 0)
    {
        // Nothing was converted: the chunk's chain output is silence rather
        // than whatever an earlier chunk left behind.
        for (std::size_t c = 0; c < channels; ++c)
            std::fill_n(state.wet.channel(c), samples, T {});
        return;
    }
    T* const* x = block.data;
    const std::size_t length = block.sampleCount;

    const Sidechain<T> sidechain = upsampleSidechain(state, samples, offset, hostSidechain);

    if (!state.inputColour.isExactIdentity())
    {
        state.inputColour.processWithLinearReference(x, state.linearReference.data(), channels, length);
        engineDiagnostics.inputColourSamples += length;
    }
    else
    {
        copyChannels(x, state.linearReference.data(), channels, length);
    }
    telemetry.capture(state.linearReference.data(), x, channels, length, profile.commonRate, inputColourRequested());

    // The signals after input colour, equaliser and compressor are heard only
    // through a listen tap; while the full chain is heard and no tap fades,
    // nothing reads them this chunk.
    const bool tapsHeard
        = !(state.tapWeights == kFullChainTap && tapTargets(storedParameters.auditionTap) == kFullChainTap);
    if (tapsHeard)
        copyChannels(x, state.postInputColour.data(), channels, length);

    if (!state.cutFilters.isExactIdentity())
        state.cutFilters.process(x, channels, length);

    const bool compressorExternal = storedParameters.compressor.sidechainSource == SidechainSource::external;
    const bool gateExternal = storedParameters.gate.sidechainSource == SidechainSource::external;
    const Sidechain<T> compressorSidechain = compressorExternal ? sidechain : Sidechain<T> {};
    const Sidechain<T> gateSidechain = gateExternal ? sidechain : Sidechain<T> {};

    // Route 0 is equaliser, compressor, gate; route 1 is gate, equaliser,
    // compressor. Once route 1's gate has run, both equalisers have their
    // input and run side by side, then both compressors; route 0's gate
    // comes last. Every stage still sees what it would see with the routes
    // one after the other. Route 0 works on x in place, route 1 on a copy.
    auto& postDynamics = state.routes[kPostDynamicsRoute];
    auto& preEq = state.routes[kPreEqRoute];
    copyChannels(x, preEq.signal.data(), channels, length);
    preEq.gate.process(preEq.signal.data(), channels, length, gateSidechain.channels, gateSidechain.count);
    FilterEqModel<T>::processPair(postDynamics.equaliser, x, preEq.equaliser, preEq.signal.data(), channels,
                                  length);

    if (tapsHeard)
    {
        copyChannels(x, postDynamics.postEq.data(), channels, length);
        copyChannels(preEq.signal.data(), preEq.postEq.data(), channels, length);
    }
    CompressorModel<T>::processPair(postDynamics.compressor, x, preEq.compressor, preEq.signal.data(), channels,
                                    length, compressorSidechain.channels, compressorSidechain.count);
    if (tapsHeard)
    {
        copyChannels(x, postDynamics.postCompressor.data(), channels, length);
        copyChannels(preEq.signal.data(), preEq.postCompressor.data(), channels, length);
    }
    postDynamics.gate.process(x, channels, length, gateSidechain.channels, gateSidechain.count);
    engineDiagnostics.postDynamicsRouteSamples += length;
    engineDiagnostics.preEqRouteSamples += length;

    x = crossfadeRoutes(state, x, channels, length, tapsHeard);
    updateDynamicsReadouts(state);

    if (!state.outputColour.isExactIdentity())
    {
        state.outputColour.process(x, channels, length);
        engineDiagnostics.outputColourSamples += length;
    }
    crossfadeListenTaps(state, x, channels, length);

    state.mainConverter.downsample(x, state.wet.data(), channels, samples);
    engineDiagnostics.commonRateSamples += length;
    engineDiagnostics.rejectedCoefficients = rejectedCoefficientTotal();
}

// Fills the host-rate sidechain (silence when there is none, non-finite
// samples as 0, a mono sidechain on both channels) and converts it. A silent
// chunk into a converter whose rings are already all zero would leave it as
// it is and yield silence, so it is skipped when no stage can listen.
template <typename T>
StripEngine::Sidechain<T> StripEngine::upsampleSidechain(ProcessingState<T>& state, std::size_t samples,
                                                         std::size_t offset, Sidechain<T> hostSidechain) noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        T* destination = state.sidechainInput.channel(c);
        if (!hostSidechain.valid())
        {
            std::fill_n(destination, samples, T {});
            continue;
        }
        const T* source = hostSidechain.channels[hostSidechain.count == 1 ? 0 : c] + offset;
        for (std::size_t i = 0; i < samples; ++i)
            destination[i] = std::isfinite(source[i]) ? source[i] : T {};
    }

    if (!hostSidechain.valid() && state.silentSidechainSamples >= kSidechainSettleSamples)
        return {};
    state.silentSidechainSamples = isSilent(state.sidechainInput, samples)
                                       ? std::min(state.silentSidechainSamples + samples, kSidechainSettleSamples)
                                       : 0;
    const auto block = state.sidechainConverter.upsample(state.sidechainInput.data(), 2, samples);
    if (!hostSidechain.valid() || block.data == nullptr)
        return {};
    return { block.data, hostSidechain.count };
}

template <typename T>
T* const* StripEngine::crossfadeRoutes(ProcessingState<T>& state, T* const* signal, std::size_t channels,
                                       std::size_t samples, bool tapsHeard) noexcept
{
    const auto targets = routeTargets(storedParameters.gatePosition);
    auto& weights = state.routeWeights;
    const auto& postDynamics = state.routes[kPostDynamicsRoute];
    const auto& preEq = state.routes[kPreEqRoute];

    if (atTargets(weights, targets))
    {
        // One route alone: its signals are the mix, and the rest of the chain
        // works on its signal where it is.
        const bool postDynamicsAlone = targets[0] == 1.0;
        auto& route = state.routes[postDynamicsAlone ? kPostDynamicsRoute : kPreEqRoute];
        if (tapsHeard)
        {
            copyChannels(route.postEq.data(), state.postEqMix.data(), channels, samples);
            copyChannels(route.postCompressor.data(), state.postCompressorMix.data(), channels, samples);
        }
        return postDynamicsAlone ? signal : route.signal.data();
    }

    const double step = 1.0 / static_cast<double>(kCrossfadeSamples * profile.factor);
    const auto mix = [](double w0, const T* a, double w1, const T* b, std::size_t j) {
        return static_cast<T>(w0 * static_cast<double>(a[j]) + w1 * static_cast<double>(b[j]));
    };
    for (std::size_t j = 0; j < samples; ++j)
    {
        const double w0 = towards(weights[0], targets[0], step);
        const double w1 = towards(weights[1], targets[1], step);
        const double sum = w0 + w1;
        weights = { w0 / sum, w1 / sum };
        for (std::size_t c = 0; c < channels; ++c)
        {
            signal[c][j] = mix(weights[0], signal[c], weights[1], preEq.signal.channel(c), j);
            if (!tapsHeard)
                continue;
            state.postEqMix.channel(c)[j] =
                mix(weights[0], postDynamics.postEq.channel(c), weights[1], preEq.postEq.channel(c), j);
            state.postCompressorMix.channel(c)[j] = mix(weights[0], postDynamics.postCompressor.channel(c),
                                                        weights[1], preEq.postCompressor.channel(c), j);
        }
    }
    return signal;
}

template <typename T>
void StripEngine::updateDynamicsReadouts(const ProcessingState<T>& state) noexcept
{
    const auto& [w0, w1] = state.routeWeights;
    const auto& postDynamics = state.routes[kPostDynamicsRoute];
    const auto& preEq = state.routes[kPreEqRoute];
    engineDiagnostics.compressorGainReductionDb = postDynamics.compressor.appliedGainReductionDb() * w0
                                                  + preEq.compressor.appliedGainReductionDb() * w1;
    engineDiagnostics.peakCompressorGainReductionDb =
        std::max({ engineDiagnostics.peakCompressorGainReductionDb,
                   postDynamics.compressor.peakAppliedGainReductionDb(),
                   preEq.compressor.peakAppliedGainReductionDb() });
    engineDiagnostics.gateAttenuationDb =
        postDynamics.gate.attenuationDb() * w0 + preEq.gate.attenuationDb() * w1;
}

template <typename T>
void StripEngine::crossfadeListenTaps(ProcessingState<T>& state, T* const* signal, std::size_t channels,
                                      std::size_t samples) noexcept
{
    const auto targets = tapTargets(storedParameters.auditionTap);
    auto& weights = state.tapWeights;
    const std::array<PlanarBuffer<T>*, 3> taps { &state.postInputColour, &state.postEqMix, &state.postCompressorMix };

    if (atTargets(weights, targets))
    {
        // The full chain is already in place; a single tap replaces it.
        for (std::size_t tap = 0; tap < taps.size(); ++tap)
            if (targets[tap] == 1.0)
                copyChannels(taps[tap]->data(), signal, channels, samples);
        return;
    }

    for (std::size_t j = 0; j < samples; ++j)
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < weights.size(); ++k)
        {
            weights[k] = towards(weights[k], targets[k], kTapStep);
            sum += weights[k];
        }
        for (double& weight : weights)
            weight /= sum;
        for (std::size_t c = 0; c < channels; ++c)
            signal[c][j] = static_cast<T>(weights[3] * static_cast<double>(signal[c][j])
                                          + weights[2] * static_cast<double>(state.postCompressorMix.channel(c)[j])
                                          + weights[0] * static_cast<double>(state.postInputColour.channel(c)[j])
                                          + weights[1] * static_cast<double>(state.postEqMix.channel(c)[j]));
    }
}

std::uint64_t StripEngine::rejectedCoefficientTotal() const noexcept
{
    std::uint64_t total = 0;
    const auto add = [&total](const auto& state) {
        total += state.cutFilters.rejectedCoefficientCount();
        for (const auto& route : state.routes)
            total += route.equaliser.rejectedCoefficientCount();
    };
    add(floatState);
    add(doubleState);
    return total;
}

template void StripEngine::runChain(ProcessingState<float>&, std::size_t, std::size_t, std::size_t,
                                    Sidechain<float>) noexcept;
template void StripEngine::runChain(ProcessingState<double>&, std::size_t, std::size_t, std::size_t,
                                    Sidechain<double>) noexcept;

} // namespace tvo::dsp
