#pragma once

// Millisecond buckets of a colour stage's output (lowest and highest sample)
// and of its nonlinear residue (output minus the linear reference, relative to
// the reference, smoothed in dB), published lock-free for the waveform view.
//
// One writer (the audio thread, or whoever prepares or resets the engine
// while no audio runs) and any number of readers. Two guards keep readers
// honest: a generation counter that is odd while a reset is running and moves
// by 2 with every reset, and per bucket a sequence word that holds the
// bucket's index while it is valid and 0 while it is being written. Every
// field readers see is an atomic; the ordering around the sequence words is
// carried by release stores and acquire loads of the fields themselves, which
// costs nothing on x86 and which ThreadSanitizer can check (it does not model
// stand-alone fences).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tvo::dsp
{

struct DistortionTelemetryCursor
{
    std::uint64_t generation = 0;
    std::uint64_t index = 0; // the last bucket index delivered
};

struct DistortionTelemetrySnapshot
{
    static constexpr std::size_t kCapacity = 750;

    struct Entry
    {
        float min = 0.0f;
        float max = 0.0f;
        float residueDb = -90.0f;
        bool active = false;
    };

    std::array<Entry, kCapacity> entries {};
    std::size_t count = 0; // valid entries, oldest first
    std::uint64_t firstIndex = 0;
    std::uint64_t lastIndex = 0;
    float statusResidueDb = -90.0f;
    bool statusActive = false;
    bool consistent = true; // false: discard the entries and read again later
};

class DistortionTelemetry
{
public:
    static constexpr std::size_t kBucketCount = 1024;
    static constexpr float kSilentResidueDb = -90.0f;
    static constexpr double kMinimumCaptureRate = 1000.0;
    static constexpr double kRiseSeconds = 0.025;
    static constexpr double kFallSeconds = 0.25;

    using ReadCallback = void (*)(void* context);

    DistortionTelemetry() noexcept;

    // Writer side. An invalid call (null arrays or channel pointers, not 1 or
    // 2 channels, a rate below 1000 Hz or not finite) resets the telemetry; a
    // change of rate starts a new history.
    void capture(const float* const* reference, const float* const* output, std::size_t channels,
                 std::size_t samples, double sampleRate, bool active) noexcept;
    void capture(const double* const* reference, const double* const* output, std::size_t channels,
                 std::size_t samples, double sampleRate, bool active) noexcept;
    void reset() noexcept;
    void publishStatus(bool active) noexcept;

    // Reader side, any thread, never blocks.
    DistortionTelemetryCursor cursor() const noexcept;
    DistortionTelemetrySnapshot readAfter(DistortionTelemetryCursor& cursor) const noexcept;
    // readAfter with a hook that runs after the entries are gathered and
    // before the final generation check.
    DistortionTelemetrySnapshot readAfterImpl(DistortionTelemetryCursor& cursor, ReadCallback callback,
                                              void* context) const noexcept;

    struct Bucket
    {
        std::atomic<std::uint64_t> sequence { 0 };
        std::atomic<std::uint32_t> min { 0 };       // float bits
        std::atomic<std::uint32_t> max { 0 };       // float bits
        std::atomic<std::uint32_t> residueDb { 0 }; // float bits
        std::atomic<std::uint32_t> active { 0 };
    };

private:
    template <typename T>
    void captureImpl(const T* const* reference, const T* const* output, std::size_t channels, std::size_t samples,
                     double sampleRate, bool active) noexcept;
    // Adds samples first .. first + count - 1, all of one bucket.
    template <typename T>
    void accumulate(const T* const* reference, const T* const* output, std::size_t channels, std::size_t first,
                    std::size_t count, bool active) noexcept;
    void markBadSample(bool active) noexcept;
    void publishBucket() noexcept;
    float bucketResidueDb() noexcept;
    void clearCurrentBucket() noexcept;
    void storeStatus(float residueDb, bool active) noexcept;

    std::array<Bucket, kBucketCount> buckets;
    std::atomic<std::uint64_t> generation { 2 };
    std::atomic<std::uint64_t> lastPublished { 0 };
    std::atomic<std::uint64_t> oldestValid { 0 };
    std::atomic<std::uint64_t> status { 0 };
    std::uint64_t bucketCounter = 0;
    double captureRate = 0.0;
    double phase = 0.0;

    std::uint64_t sampleCount = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    double referenceEnergy = 0.0;
    double residueEnergy = 0.0;
    bool bucketActive = true;
    bool bucketValid = true;

    float smoothedResidueDb = kSilentResidueDb;
};

} // namespace tvo::dsp
