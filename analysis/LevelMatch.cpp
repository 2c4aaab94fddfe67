/*
 * Measures the level match on the audio thread. Each process call first takes at most one pending
 * request, then runs both signals sample by sample through per-channel K-weighting and sums their
 * powers into windows. finishWindow keeps a window only when the unweighted reference is loud
 * enough, and finishMeasurement turns the ratio of the accepted weighted powers into a clamped
 * gain. Every state change passes through publish, which writes a sequence-guarded block that
 * snapshot copies on other threads. prepare must run before process; the other public calls only
 * store a request, which acts at the next block.
 */
#include "analysis/LevelMatch.h"

#include "analysis/KWeighting.h"

#include <algorithm>
#include <cmath>

namespace tvo::analysis
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;

// The three result flags are packed into one byte so that publish can store them with a single
// atomic.
constexpr std::uint8_t kValidFlag = 1u << 0;
constexpr std::uint8_t kStaleFlag = 1u << 1;
constexpr std::uint8_t kClampedFlag = 1u << 2;

double square(double x) noexcept
{
    return x * x;
}

// A call either runs whole or not at all.
template <typename T>
bool everyChannelPresent(const T* const* reference, const T* const* processed, std::size_t channels) noexcept
{
    if (reference == nullptr || processed == nullptr)
        return false;
    // Only the first `channels` entries are checked, and processImpl reads no others.
    for (std::size_t channel = 0; channel < channels; ++channel)
        if (reference[channel] == nullptr || processed[channel] == nullptr)
            return false;
    return true;
}
} // namespace

void LevelMatch::Biquad::setCoefficients(const KWeightingSection& coefficients) noexcept
{
    b0 = coefficients.b0;
    b1 = coefficients.b1;
    b2 = coefficients.b2;
    a1 = coefficients.a1;
    a2 = coefficients.a2;
}

void LevelMatch::prepare(double newSampleRate, std::size_t channels) noexcept
{
    // A non-finite rate, a rate at or below twice the shelf frequency, or a channel count outside
    // 1..2 leaves sampleRate and channelCount at 0. windowLength then comes out as 0, so a later
    // start ends at once.
    const bool usable = std::isfinite(newSampleRate) && newSampleRate > kMinimumSampleRate
        && newSampleRate < kMaximumSampleRate && channels >= 1 && channels <= kMaximumChannels;
    sampleRate = usable ? newSampleRate : 0.0;
    channelCount = usable ? channels : 0;
    // At 48000 Hz this is floor(30 × 48000) = 1440000 samples.
    captureLimit = usable ? static_cast<std::size_t>(std::floor(kCaptureLimitSeconds * sampleRate)) : 0;

    // Both signals through identical filters: any constant gain of the
    // weighting cancels in their ratio.
    const auto shelf = usable ? kWeightingShelf(sampleRate) : KWeightingSection {};
    const auto highPass = usable ? kWeightingHighPass(sampleRate) : KWeightingSection {};
    for (auto* weightings : { &referenceWeighting, &processedWeighting })
        for (auto& weighting : *weightings)
        {
            weighting.shelf.setCoefficients(shelf);
            weighting.highPass.setCoefficients(highPass);
        }

    // A request stored before prepare is dropped, so it cannot act on the new configuration.
    request.store(Request::none, relaxed);
    restart();
}

void LevelMatch::storeRequest(Request newRequest) noexcept
{
    // The release pairs with the acquire exchange in takeRequest. A newer store overwrites an
    // untaken one, so only the newest request acts.
    request.store(newRequest, release);
}

void LevelMatch::requestStart() noexcept
{
    storeRequest(Request::start);
}

void LevelMatch::requestCancel() noexcept
{
    storeRequest(Request::cancel);
}

void LevelMatch::reset() noexcept
{
    storeRequest(Request::reset);
}

void LevelMatch::markStale() noexcept
{
    storeRequest(Request::markStale);
}

void LevelMatch::clearMeasurement() noexcept
{
    for (auto& weighting : referenceWeighting)
        weighting.reset();
    for (auto& weighting : processedWeighting)
        weighting.reset();
    // The first window is floor(fs / 10) samples, e.g. 4410 at 44100 Hz; an unprepared analyser
    // gets 0.
    windowLength = static_cast<std::size_t>(std::floor(sampleRate / kWindowsPerSecond));
    windowSamples = 0;
    windowIndex = 0;
    capturedSamples = 0;
    acceptedSamples = 0;
    windowReferencePower = 0.0;
    windowWeightedReferencePower = 0.0;
    windowWeightedProcessedPower = 0.0;
    totalWeightedReferencePower = 0.0;
    totalWeightedProcessedPower = 0.0;
}

void LevelMatch::restart() noexcept
{
    clearMeasurement();
    resultGainDb = 0.0;
    valid = false;
    clamped = false;
    capturing = false;
    stale = false;
    // The generation is bumped so that readers see the earlier result has gone.
    ++generation;
    publish(LevelMatchPhase::idle);
}

void LevelMatch::beginCapture() noexcept
{
    // The previous result stays published until a new one replaces it.
    clearMeasurement();
    // An unprepared analyser does not capture and reports insufficient signal straight away.
    capturing = channelCount > 0 && windowLength > 0;
    publish(capturing ? LevelMatchPhase::measuring : LevelMatchPhase::insufficientSignal);
}

void LevelMatch::takeRequest() noexcept
{
    // The exchange reads and clears the request in one step, so a request stored during this block
    // is kept for the next call.
    switch (request.exchange(Request::none, acquire))
    {
        case Request::none:
            return;
        case Request::start:
            beginCapture();
            return;
        case Request::cancel:
            capturing = false;
            publish(LevelMatchPhase::cancelled);
            return;
        case Request::reset:
            restart();
            return;
        case Request::markStale:
        {
            const bool wasMeasuring = capturing;
            capturing = false;
            // stale is set only when there is a result to go stale; otherwise it is cleared.
            stale = valid;
            if (wasMeasuring)
                publish(LevelMatchPhase::cancelled);
            else
                publish(valid ? LevelMatchPhase::stale : phase);
            return;
        }
    }
}

// Unlike finishMeasurement, this leaves the earlier result and flags untouched.
void LevelMatch::abandon() noexcept
{
    capturing = false;
    publish(LevelMatchPhase::insufficientSignal);
}

void LevelMatch::process(const float* const* reference, const float* const* processed, std::size_t channels,
                         std::size_t samples) noexcept
{
    processImpl(reference, processed, channels, samples);
}

void LevelMatch::process(const double* const* reference, const double* const* processed, std::size_t channels,
                         std::size_t samples) noexcept
{
    processImpl(reference, processed, channels, samples);
}

template <typename T>
void LevelMatch::processImpl(const T* const* reference, const T* const* processed, std::size_t channels,
                             std::size_t samples) noexcept
{
    // Requests are taken even when no capture runs or the block is empty.
    takeRequest();
    if (!capturing || samples == 0)
        return;

    // A malformed call ends the whole measurement, not just this block.
    const bool callValid
        = channels > 0 && channels <= channelCount && everyChannelPresent(reference, processed, channels);
    if (!callValid)
    {
        abandon();
        return;
    }

    for (std::size_t i = 0; i < samples; ++i)
    {
        // A prepared channel the block does not carry reads as silence.
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            const double r = c < channels ? static_cast<double>(reference[c][i]) : 0.0;
            const double p = c < channels ? static_cast<double>(processed[c][i]) : 0.0;
            // One non-finite sample ends the capture; the powers gathered so far are reset by the
            // next start.
            if (!std::isfinite(r) || !std::isfinite(p))
            {
                abandon();
                return;
            }
            windowReferencePower += square(r);
            windowWeightedReferencePower += square(referenceWeighting[c].process(r));
            windowWeightedProcessedPower += square(processedWeighting[c].process(p));
        }
        // The sums can overflow to infinity even when every input is finite.
        if (!std::isfinite(windowReferencePower) || !std::isfinite(windowWeightedReferencePower)
            || !std::isfinite(windowWeightedProcessedPower))
        {
            abandon();
            return;
        }

        ++capturedSamples;
        // capturedSamples counts sample frames, not channel samples, so it compares directly with
        // the boundaries in sample frames.
        if (++windowSamples == windowLength)
        {
            finishWindow();
            // If the window ended the measurement, the rest of the block is ignored.
            if (!capturing)
                return;
        }
    }
}

void LevelMatch::finishWindow() noexcept
{
    // This is the mean square of the unweighted reference over every sample and channel. A sine of
    // amplitude 0.01 has a mean square of 5e-5 and passes the 1e-6 threshold.
    const double meanSquare =
        windowReferencePower / (static_cast<double>(windowLength) * static_cast<double>(channelCount));
    if (meanSquare >= kAcceptanceMeanSquare)
    {
        totalWeightedReferencePower += windowWeightedReferencePower;
        totalWeightedProcessedPower += windowWeightedProcessedPower;
        acceptedSamples += windowLength;
    }
    // A rejected window still counts toward capturedSamples and the capture limit; only its power
    // is dropped.
    windowReferencePower = 0.0;
    windowWeightedReferencePower = 0.0;
    windowWeightedProcessedPower = 0.0;
    windowSamples = 0;

    // At 48000 Hz the measurement ends after 480000 accepted or 1440000 captured samples.
    if (static_cast<double>(acceptedSamples) >= kEnoughAcceptedSeconds * sampleRate || capturedSamples >= captureLimit)
    {
        finishMeasurement();
        return;
    }

    // Each window's length follows from the boundary rule, so that rates that
    // are not a multiple of 10 neither drift nor overrun the capture limit.
    ++windowIndex;
    // At 11025 Hz the first boundary is 1102 and the second floor(2205) = 2205, so the second
    // window is 1103 samples long. After ten windows exactly 11025 samples have been captured.
    const double nextBoundary = std::floor(sampleRate * static_cast<double>(windowIndex + 1) / kWindowsPerSecond);
    // The last window is cut short so that it ends at the capture limit.
    const std::size_t nextEnd = std::min(captureLimit, static_cast<std::size_t>(nextBoundary));
    windowLength = nextEnd - capturedSamples;
    publish(LevelMatchPhase::measuring);
}

void LevelMatch::finishMeasurement() noexcept
{
    capturing = false;
    const double reference = totalWeightedReferencePower;
    const double processed = totalWeightedProcessedPower;
    // Both totals must exceed the power floor, which keeps the ratio and its log finite. At 48000
    // Hz at least 288000 samples must have been accepted.
    const bool usable = static_cast<double>(acceptedSamples) >= kMinimumAcceptedSeconds * sampleRate
        && reference > kMinimumTotalPower && !std::isinf(reference) && std::isfinite(processed)
        && processed > kMinimumTotalPower;
    if (!usable)
    {
        publish(LevelMatchPhase::insufficientSignal); // the earlier result stays
        return;
    }

    // The trim brings the processed signal to the reference: a processed power four times the
    // reference gives 10 log10(0.25) ≈ -6.02 dB.
    const double raw = 10.0 * std::log10(reference / processed);
    resultGainDb = std::clamp(raw, -kMaximumGainDb, kMaximumGainDb);
    clamped = resultGainDb != raw;
    valid = true;
    stale = false;
    ++generation;
    publish(LevelMatchPhase::matched);
}

void LevelMatch::publish(LevelMatchPhase newPhase) noexcept
{
    phase = newPhase;
    const auto seconds = [this](std::size_t samples) {
        return sampleRate > 0.0 ? static_cast<double>(samples) / sampleRate : 0.0;
    };
    const auto flags = static_cast<std::uint8_t>((valid ? kValidFlag : 0u) | (stale ? kStaleFlag : 0u)
                                                 | (clamped ? kClampedFlag : 0u));

    // Between the two increments the count is odd. The final release increment makes the stores
    // before it visible to a reader that acquires the new even count.
    sequence.fetch_add(1, relaxed); // odd: readers retry
    publishedGainDb.store(resultGainDb, release);
    publishedAcceptedSeconds.store(seconds(acceptedSamples), release);
    publishedCapturedSeconds.store(seconds(capturedSamples), release);
    publishedGeneration.store(generation, release);
    publishedPhase.store(static_cast<std::uint8_t>(phase), release);
    publishedFlags.store(flags, release);
    sequence.fetch_add(1, release);
}

LevelMatchSnapshot LevelMatch::snapshot() const noexcept
{
    for (;;)
    {
        const std::uint64_t before = sequence.load(acquire);
        // An odd count means a publish is in progress, so the reader spins.
        if ((before & 1u) != 0)
            continue;

        LevelMatchSnapshot copy;
        copy.gainDb = publishedGainDb.load(acquire);
        copy.acceptedSeconds = publishedAcceptedSeconds.load(acquire);
        copy.capturedSeconds = publishedCapturedSeconds.load(acquire);
        copy.generation = publishedGeneration.load(acquire);
        copy.phase = static_cast<LevelMatchPhase>(publishedPhase.load(acquire));
        const std::uint8_t flags = publishedFlags.load(acquire);
        copy.valid = (flags & kValidFlag) != 0;
        copy.stale = (flags & kStaleFlag) != 0;
        copy.clamped = (flags & kClampedFlag) != 0;

        // An unchanged count means no publish overlapped the copy; otherwise the copy is thrown
        // away and taken again.
        if (sequence.load(relaxed) == before)
            return copy;
    }
}

} // namespace tvo::analysis
