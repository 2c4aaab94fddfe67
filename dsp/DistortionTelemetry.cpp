/*
 * Splits the colour stage's reference and output into millisecond buckets, keeping each bucket's
 * lowest and highest output and the mean-over-channels energies of the reference and of the
 * residue. A finished bucket goes into a ring of 1024 atomic slots, each guarded by a sequence
 * word, and a packed status word carries the smoothed residue in dB and the active flag. Readers
 * take a cursor, then call readAfter repeatedly; each read checks the generation before and after
 * gathering, so a reset that overlaps it is detected. Only one thread may call capture, reset and
 * publishStatus.
 */
#include "dsp/DistortionTelemetry.h"

#include "dsp/ChannelPointers.h"
#include "dsp/DoubleLanes.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace tvo::dsp
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;

constexpr double kMillisecondsPerSecond = 1000.0;
// A reference RMS at or below this counts as silence, so the ratio in bucketResidueDb never
// divides by a near-zero level.
constexpr double kSilentReferenceRms = 1.0e-12;
// The active flag sits above the 32 float bits of the residue, so one atomic store publishes both
// together.
constexpr std::uint64_t kStatusActiveBit = std::uint64_t { 1 } << 32;
// After three tries that find a reset running or the generation moving, cursor gives up and
// returns a zero cursor.
constexpr int kCursorAttempts = 3;

std::uint32_t bitsOf(float value) noexcept
{
    return std::bit_cast<std::uint32_t>(value);
}

float floatOf(std::uint32_t bits) noexcept
{
    return std::bit_cast<float>(bits);
}

bool isOdd(std::uint64_t value) noexcept
{
    return (value & 1u) != 0;
}

DistortionTelemetrySnapshot& markedInconsistent(DistortionTelemetrySnapshot& snapshot) noexcept
{
    // All entries go back to defaults, so a snapshot the reader must discard carries no half-read
    // data.
    snapshot = DistortionTelemetrySnapshot {};
    snapshot.consistent = false;
    return snapshot;
}
} // namespace

DistortionTelemetry::DistortionTelemetry() noexcept
{
    clearCurrentBucket();
    storeStatus(kSilentResidueDb, false);
}

void DistortionTelemetry::storeStatus(float residueDb, bool active) noexcept
{
    // The low 32 bits are the residue's float bits and bit 32 is the flag; readAfter splits them
    // the same way.
    status.store((active ? kStatusActiveBit : 0u) | bitsOf(residueDb), release);
}

void DistortionTelemetry::publishStatus(bool active) noexcept
{
    storeStatus(smoothedResidueDb, active);
}

void DistortionTelemetry::clearCurrentBucket() noexcept
{
    sampleCount = 0;
    // Starting at the extremes lets the first good sample replace both bounds.
    minimum = FLT_MAX;
    maximum = -FLT_MAX;
    referenceEnergy = 0.0;
    residueEnergy = 0.0;
    bucketActive = true;
    bucketValid = true;
}

void DistortionTelemetry::reset() noexcept
{
    // Odd from here on: readers that overlap the reset discard what they read.
    generation.fetch_add(1, std::memory_order_acq_rel);
    lastPublished.store(0, release);
    // bucketCounter is never rewound, so new indices keep rising past every stale slot's sequence;
    // readers start after the current counter and never see pre-reset buckets.
    oldestValid.store(bucketCounter, release);
    // With the rate at 0, the next capture adopts its rate without calling reset a second time.
    captureRate = 0.0;
    phase = 0.0;
    smoothedResidueDb = kSilentResidueDb;
    clearCurrentBucket();
    storeStatus(kSilentResidueDb, false);
    // The second increment makes the generation even again and 2 higher, so cursors taken before
    // the reset no longer match.
    generation.fetch_add(1, release);
}

void DistortionTelemetry::capture(const float* const* reference, const float* const* output, std::size_t channels,
                                  std::size_t samples, double sampleRate, bool active) noexcept
{
    captureImpl(reference, output, channels, samples, sampleRate, active);
}

void DistortionTelemetry::capture(const double* const* reference, const double* const* output, std::size_t channels,
                                  std::size_t samples, double sampleRate, bool active) noexcept
{
    captureImpl(reference, output, channels, samples, sampleRate, active);
}

template <typename T>
void DistortionTelemetry::captureImpl(const T* const* reference, const T* const* output, std::size_t channels,
                                      std::size_t samples, double sampleRate, bool active) noexcept
{
    if (samples == 0)
        return;

    const bool rateValid = std::isfinite(sampleRate) && sampleRate >= kMinimumCaptureRate;
    const bool channelsValid = (channels == 1 || channels == 2) && output != nullptr
        && channelPointersValid(reference, output, channels);
    if (!rateValid || !channelsValid)
    {
        reset();
        return;
    }

    // The first call (rate 0) only adopts the rate; a later change resets, so no bucket mixes two
    // rates.
    if (sampleRate != captureRate)
    {
        if (captureRate != 0.0)
            reset();
        captureRate = sampleRate;
        clearCurrentBucket();
    }

    // The status is published at the start of every call, so readers see the active flag change
    // before a bucket ends.
    if (active)
    {
        storeStatus(smoothedResidueDb, true);
    }
    else
    {
        smoothedResidueDb = kSilentResidueDb;
        storeStatus(kSilentResidueDb, false);
    }

    for (std::size_t i = 0; i < samples;)
    {
        // The samples up to the end of the bucket, or of the call, go in as
        // one span. Whole milliseconds without drift: at 44.1 kHz ten
        // buckets take exactly 441 samples.
        std::size_t span = 0;
        bool bucketEnds = false;
        // Each sample adds 1000 to the phase and the bucket ends once it reaches the rate: at 44.1
        // kHz the first bucket ends after 45 samples (45000 ≥ 44100), leaving 900.
        while (i + span < samples && !bucketEnds)
        {
            ++span;
            phase += kMillisecondsPerSecond;
            bucketEnds = phase >= captureRate;
        }
        // A bucket counts as active only if every call that fed it was active.
        bucketActive = bucketActive && active;
        accumulate(reference, output, channels, i, span, active);
        sampleCount += span;
        i += span;
        if (bucketEnds)
        {
            // Subtracting instead of zeroing carries the fractional remainder into the next
            // bucket, which keeps the buckets from drifting.
            phase -= captureRate;
            publishBucket();
            clearCurrentBucket();
        }
    }
}

template <typename T>
void DistortionTelemetry::accumulate(const T* const* reference, const T* const* output, std::size_t channels,
                                     std::size_t first, std::size_t count, bool active) noexcept
{
    // The running values stay in registers over the span, in the order the
    // samples and channels come.
    const double share = 1.0 / static_cast<double>(channels);
    float lowest = minimum;
    float highest = maximum;
    double referenceSum = referenceEnergy;
    double residueSum = residueEnergy;
    const auto addSample = [&](std::size_t index) {
        for (std::size_t c = 0; c < channels; ++c)
        {
            const double r = static_cast<double>(reference[c][index]);
            const double o = static_cast<double>(output[c][index]);
            const double d = o - r;
            const double referenceSquare = r * r;
            const double residueSquare = d * d;
            // A finite square implies a finite operand, and the range test
            // fails for NaN, so three tests cover every way a sample can be bad.
            const bool good
                = std::isfinite(referenceSquare) && std::isfinite(residueSquare) && std::fabs(o) <= FLT_MAX;
            if (!good)
            {
                // The running bounds are written back before markBadSample folds 0 into them, then
                // reloaded so the span continues from the merged values.
                minimum = lowest;
                maximum = highest;
                markBadSample(active);
                lowest = minimum;
                highest = maximum;
                continue;
            }
            lowest = std::min(lowest, static_cast<float>(o));
            highest = std::max(highest, static_cast<float>(o));
            referenceSum += referenceSquare * share;
            residueSum += residueSquare * share;
        }
    };

    std::size_t index = first;
#if defined(__SSE2__)
    // Two channels side by side: the squares, the tests and the shares in
    // lanes, the running values still channel 0 first; a sample with a bad
    // channel takes the path above.
    if (channels == 2)
    {
        using lanes::high;
        using lanes::low;
        using lanes::pair;
        const __m128d largestFloat = _mm_set1_pd(FLT_MAX);
        const __m128d shares = _mm_set1_pd(share);
        for (; index < first + count; ++index)
        {
            const __m128d r = pair(static_cast<double>(reference[0][index]), static_cast<double>(reference[1][index]));
            const __m128d o = pair(static_cast<double>(output[0][index]), static_cast<double>(output[1][index]));
            const __m128d d = _mm_sub_pd(o, r);
            const __m128d referenceSquare = _mm_mul_pd(r, r);
            const __m128d residueSquare = _mm_mul_pd(d, d);
            const __m128d good = _mm_and_pd(_mm_and_pd(lanes::finite(referenceSquare), lanes::finite(residueSquare)),
                                            _mm_cmple_pd(lanes::magnitude(o), largestFloat));
            // If either lane fails, addSample redoes the whole index in scalar order, so the bad
            // channel is flagged and the good one still counted.
            if (_mm_movemask_pd(good) != 0x3)
            {
                addSample(index);
                continue;
            }
            const __m128 narrowed = _mm_cvtpd_ps(o);
            // Channel 0 is folded before channel 1, narrowed to float first, exactly as the scalar
            // loop does.
            for (const float x : { _mm_cvtss_f32(narrowed), _mm_cvtss_f32(_mm_shuffle_ps(narrowed, narrowed, 1)) })
            {
                lowest = std::min(lowest, x);
                highest = std::max(highest, x);
            }
            const __m128d referenceShares = _mm_mul_pd(referenceSquare, shares);
            const __m128d residueShares = _mm_mul_pd(residueSquare, shares);
            // Adding low then high keeps the scalar summation order, so the sums round to the same
            // bits.
            referenceSum += low(referenceShares);
            referenceSum += high(referenceShares);
            residueSum += low(residueShares);
            residueSum += high(residueShares);
        }
    }
#endif
    for (; index < first + count; ++index)
        addSample(index);
    minimum = lowest;
    maximum = highest;
    referenceEnergy = referenceSum;
    residueEnergy = residueSum;
}

void DistortionTelemetry::markBadSample(bool active) noexcept
{
    // One bad sample makes the whole bucket's residue silent and resets the smoothing, and 0 joins
    // the bucket's range.
    bucketValid = false;
    smoothedResidueDb = kSilentResidueDb;
    storeStatus(kSilentResidueDb, active);
    minimum = std::min(minimum, 0.0f);
    maximum = std::max(maximum, 0.0f);
}

float DistortionTelemetry::bucketResidueDb() noexcept
{
    // n is at least 1, because a bucket is published only after a span of one or more samples.
    const double n = static_cast<double>(sampleCount);
    const bool measurable =
        bucketActive && bucketValid && std::isfinite(referenceEnergy) && std::isfinite(residueEnergy);
    const double referenceRms = measurable ? std::sqrt(referenceEnergy / n) : 0.0;
    // The negated test also catches a NaN residue energy; silence or a zero residue resets the
    // smoothing to -90 dB.
    if (!measurable || referenceRms <= kSilentReferenceRms || !(residueEnergy > 0.0))
    {
        smoothedResidueDb = kSilentResidueDb;
        return kSilentResidueDb;
    }

    const double residueRms = std::sqrt(residueEnergy / n);
    // The ratio is clamped to [-90, 0] dB: a residue RMS of 1% of the reference gives -40 dB.
    const double level = std::clamp(20.0 * std::log10(residueRms / referenceRms),
                                    static_cast<double>(kSilentResidueDb), 0.0);
    const double previous = smoothedResidueDb;
    const double timeConstant = level > previous ? kRiseSeconds : kFallSeconds;
    // One-pole smoothing per bucket: at 48 kHz a 48-sample bucket rising gives decay exp(-48 /
    // 1200) ≈ 0.961, so about 3.9% of the step is taken; falling gives about 0.4%.
    const double decay = std::exp(-n / (captureRate * timeConstant));
    smoothedResidueDb = static_cast<float>(level + (previous - level) * decay);
    return smoothedResidueDb;
}

void DistortionTelemetry::publishBucket() noexcept
{
    const float residue = bucketResidueDb();
    // Pre-incrementing starts the indices at 1, leaving 0 free to mark a slot that is being
    // written.
    const std::uint64_t index = ++bucketCounter;
    Bucket& slot = buckets[index % kBucketCount];

    // Sequence 0 first: a reader that sees any of the new fields also sees
    // the 0 (or the final index), never the old index.
    slot.sequence.store(0, relaxed);
    slot.min.store(bitsOf(minimum), release);
    slot.max.store(bitsOf(maximum), release);
    slot.residueDb.store(bitsOf(residue), release);
    slot.active.store(bucketActive ? 1u : 0u, release);
    slot.sequence.store(index, release);

    storeStatus(residue, bucketActive);
    // lastPublished is stored last, so a reader that acquires this index finds the slot's sequence
    // already set to it.
    lastPublished.store(index, release);
}

DistortionTelemetryCursor DistortionTelemetry::cursor() const noexcept
{
    for (int attempt = 0; attempt < kCursorAttempts; ++attempt)
    {
        const std::uint64_t g = generation.load(acquire);
        if (isOdd(g))
            continue;
        const std::uint64_t index = lastPublished.load(acquire);
        // An unchanged generation means the index was read within that generation, with no reset
        // in between.
        if (generation.load(relaxed) == g)
            return { g, index };
    }
    return {};
}

DistortionTelemetrySnapshot DistortionTelemetry::readAfter(DistortionTelemetryCursor& readerCursor) const noexcept
{
    return readAfterImpl(readerCursor, nullptr, nullptr);
}

DistortionTelemetrySnapshot DistortionTelemetry::readAfterImpl(DistortionTelemetryCursor& readerCursor,
                                                               ReadCallback callback, void* context) const noexcept
{
    DistortionTelemetrySnapshot snapshot;
    const std::uint64_t g = generation.load(acquire);
    if (isOdd(g))
        return markedInconsistent(snapshot);

    const std::uint64_t last = lastPublished.load(acquire);
    const std::uint64_t statusWord = status.load(acquire);
    snapshot.statusResidueDb = floatOf(static_cast<std::uint32_t>(statusWord));
    snapshot.statusActive = (statusWord & kStatusActiveBit) != 0;

    const std::uint64_t oldest = oldestValid.load(acquire);
    // A cursor from the current generation resumes after its index, but never before oldestValid;
    // a stale or zero cursor starts at oldestValid.
    const std::uint64_t start = readerCursor.generation == g ? std::max(readerCursor.index, oldest) : oldest;

    std::size_t written = 0; // entries touched, including ones later dropped
    if (start < last)
    {
        // Only the newest 750 buckets are read: with last 1000 and start 100, indices 251 to 1000
        // are gathered and older ones are skipped.
        const std::uint64_t available = std::min<std::uint64_t>(last - start, DistortionTelemetrySnapshot::kCapacity);
        for (std::uint64_t index = last - available + 1; index <= last; ++index)
        {
            const Bucket& slot = buckets[index % kBucketCount];
            if (slot.sequence.load(acquire) != index)
            {
                snapshot.count = 0; // only an unbroken run ending with the newest counts
                continue;
            }
            DistortionTelemetrySnapshot::Entry entry;
            entry.min = floatOf(slot.min.load(acquire));
            entry.max = floatOf(slot.max.load(acquire));
            entry.residueDb = floatOf(slot.residueDb.load(acquire));
            entry.active = slot.active.load(acquire) != 0;
            // The sequence is checked again after the field loads; a change means the slot was
            // rewritten meanwhile by the bucket 1024 indices later.
            if (slot.sequence.load(relaxed) != index)
            {
                snapshot.count = 0;
                continue;
            }
            if (snapshot.count == 0)
                snapshot.firstIndex = index;
            snapshot.lastIndex = index;
            snapshot.entries[snapshot.count++] = entry;
            written = std::max(written, snapshot.count);
        }
    }
    // Entries filled before a break in the run are set back to defaults, so only the counted run
    // holds data.
    std::fill(snapshot.entries.begin() + static_cast<std::ptrdiff_t>(snapshot.count),
              snapshot.entries.begin() + static_cast<std::ptrdiff_t>(written), DistortionTelemetrySnapshot::Entry {});

    if (callback != nullptr)
        callback(context);

    if (generation.load(relaxed) != g)
        return markedInconsistent(snapshot); // a reset ran meanwhile; the cursor stays

    if (snapshot.count == 0)
    {
        snapshot.firstIndex = 0;
        snapshot.lastIndex = 0;
    }
    // The cursor moves to last even when buckets were skipped for capacity or dropped by a
    // sequence mismatch, so those buckets are never delivered.
    readerCursor = { g, last };
    return snapshot;
}

} // namespace tvo::dsp
