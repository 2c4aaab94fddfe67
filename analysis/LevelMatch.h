#pragma once

// Measures how much louder the processed signal is than its reference, both
// K-weighted, and turns the difference into a trim in dB (limited to +-12).
//
// Windows of 100 ms (boundaries at floor(fs * k / 10) samples, so they never
// drift) count when the reference is above -60 dB mean square. A measurement
// stops after 10 s of accepted signal or 30 s in all and needs 6 s accepted
// for a result.
//
// Threads: requests are single atomic bytes that any thread may store and
// the audio thread takes at the start of its next block (the newest wins).
// The result has one writer and is published between two increments of a
// sequence counter; readers copy it until they see the same even count before
// and after. Nothing locks or allocates.

#include "analysis/KWeighting.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tvo::analysis
{

enum class LevelMatchPhase : std::uint8_t
{
    idle = 0,
    measuring = 1,
    matched = 2,
    stale = 3,
    insufficientSignal = 4,
    cancelled = 5,
};

struct LevelMatchSnapshot
{
    LevelMatchPhase phase = LevelMatchPhase::idle;
    double gainDb = 0.0; // the current match trim, 0 when there is none
    double acceptedSeconds = 0.0;
    double capturedSeconds = 0.0;
    bool valid = false;
    bool stale = false;
    bool clamped = false; // the measured difference lay beyond +-12 dB
    std::uint64_t generation = 0; // changes with every reset, preparation and result
};

class LevelMatch
{
public:
    static constexpr std::size_t kMaximumChannels = 2;
    static constexpr double kMaximumGainDb = 12.0;
    static constexpr double kWindowsPerSecond = 10.0;
    static constexpr double kCaptureLimitSeconds = 30.0;
    static constexpr double kEnoughAcceptedSeconds = 10.0;
    static constexpr double kMinimumAcceptedSeconds = 6.0;
    static constexpr double kAcceptanceMeanSquare = 1.0e-6; // -60 dB
    static constexpr double kMinimumTotalPower = 1.0e-30;
    // Twice the shelf frequency: below it the weighting cannot be designed.
    static constexpr double kMinimumSampleRate = 3363.948901911066;
    static constexpr double kMaximumSampleRate = 5.950562604422436e17;

    // Transposed direct form II, a0 = 1.
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        void setCoefficients(const KWeightingSection& coefficients) noexcept;
        double process(double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
        void reset() noexcept { s1 = s2 = 0.0; }
    };

    struct Weighting
    {
        Biquad shelf;
        Biquad highPass;

        double process(double x) noexcept { return highPass.process(shelf.process(x)); }
        void reset() noexcept
        {
            shelf.reset();
            highPass.reset();
        }
    };

    // On the preparing thread while process cannot run. An unusable rate or
    // channel count leaves the analyser unprepared: a start then ends at once
    // with insufficient signal.
    void prepare(double sampleRate, std::size_t channels) noexcept;

    // Any thread; taken at the start of the next process call.
    void requestStart() noexcept;
    void requestCancel() noexcept;
    void reset() noexcept;
    void markStale() noexcept;

    // Audio thread, every block.
    void process(const float* const* reference, const float* const* processed, std::size_t channels,
                 std::size_t samples) noexcept;
    void process(const double* const* reference, const double* const* processed, std::size_t channels,
                 std::size_t samples) noexcept;

    // Any thread.
    LevelMatchSnapshot snapshot() const noexcept;

private:
    enum class Request : std::uint8_t
    {
        none = 0,
        start = 1,
        cancel = 2,
        reset = 3,
        markStale = 4,
    };

    template <typename T>
    void processImpl(const T* const* reference, const T* const* processed, std::size_t channels,
                     std::size_t samples) noexcept;
    void takeRequest() noexcept;
    void storeRequest(Request newRequest) noexcept;
    void beginCapture() noexcept;
    void clearMeasurement() noexcept;
    void restart() noexcept;
    void finishWindow() noexcept;
    void finishMeasurement() noexcept;
    void abandon() noexcept;
    void publish(LevelMatchPhase newPhase) noexcept;

    std::array<Weighting, kMaximumChannels> referenceWeighting {};
    std::array<Weighting, kMaximumChannels> processedWeighting {};
    std::atomic<Request> request { Request::none };
    std::atomic<std::uint64_t> sequence { 0 };

    // The published block. Atomics so that a reader copying it while the
    // writer writes is no data race; the sequence counter tells it to retry.
    std::atomic<double> publishedGainDb { 0.0 };
    std::atomic<double> publishedAcceptedSeconds { 0.0 };
    std::atomic<double> publishedCapturedSeconds { 0.0 };
    std::atomic<std::uint64_t> publishedGeneration { 0 };
    std::atomic<std::uint8_t> publishedPhase { 0 };
    std::atomic<std::uint8_t> publishedFlags { 0 };

    double sampleRate = 0.0;
    std::size_t channelCount = 0;
    std::size_t windowLength = 0;
    std::size_t windowSamples = 0;
    std::size_t windowIndex = 0;
    std::size_t captureLimit = 0;
    std::size_t capturedSamples = 0;
    std::size_t acceptedSamples = 0;
    double windowReferencePower = 0.0; // unweighted
    double windowWeightedReferencePower = 0.0;
    double windowWeightedProcessedPower = 0.0;
    double totalWeightedReferencePower = 0.0;
    double totalWeightedProcessedPower = 0.0;
    double resultGainDb = 0.0;
    LevelMatchPhase phase = LevelMatchPhase::idle;
    bool valid = false;
    bool clamped = false;
    bool capturing = false;
    bool stale = false;
    std::uint64_t generation = 0;

    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace tvo::analysis
