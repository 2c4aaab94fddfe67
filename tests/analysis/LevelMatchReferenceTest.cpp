/*
 * Checks LevelMatch's trim against libebur128's integrated loudness at five sample rates. For each
 * rate the same deterministic noise goes interleaved to two independent meters and planar to
 * LevelMatch. The trim must equal the meters' loudness difference within 0.05 dB.
 */
#include "analysis/LevelMatch.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace tvo::analysis
{
namespace
{
// A peaking equaliser (+6 dB at 1 kHz, Q 0.7) in direct form I, so that the
// processed signal differs from the reference in spectrum, not only in level.
class PeakingEq
{
public:
    explicit PeakingEq(double rate)
    {
        // 10^(6/40) is the square root of the +6 dB amplitude gain, the form a peaking stage's
        // coefficients use.
        const double a = std::pow(10.0, 6.0 / 40.0);
        const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
        // With Q 0.7 at 48 kHz, w is about 0.131 rad and alpha about 0.093.
        const double alpha = std::sin(w) / (2.0 * 0.7);
        const double a0 = 1.0 + alpha / a;
        b0 = (1.0 + alpha * a) / a0;
        b1 = -2.0 * std::cos(w) / a0;
        b2 = (1.0 - alpha * a) / a0;
        // Both a1 and b1 are -2cos(w)/a0, so the value is shared.
        a1 = b1;
        a2 = (1.0 - alpha / a) / a0;
    }

    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

struct MeterDeleter
{
    // ebur128_destroy takes the pointer's address, so it is given the local copy.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

double integratedLoudness(const Meter& meter)
{
    double loudness = 0.0;
    // EXPECT rather than ASSERT, so a failure is recorded while the helper still returns a number.
    EXPECT_EQ(ebur128_loudness_global(meter.get(), &loudness), EBUR128_SUCCESS);
    return loudness;
}

// Steady stereo noise as the reference, the same noise through an equaliser
// and a gain as the processed signal: the match trim must equal the
// difference of their integrated loudness as an independent meter sees it.
TEST(LevelMatch, TrimEqualsTheLoudnessDifferenceOfAnIndependentMeter)
{
    constexpr double processedGain = 0.6;
    constexpr std::size_t block = 1000;
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // 10 s per rate, e.g. 441000 frames at 44100 Hz, fed in 1000-frame blocks with a shorter
        // last block when needed.
        const auto measuredFrames = static_cast<std::size_t>(10.0 * rate);
        Meter referenceMeter(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I));
        Meter processedMeter(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I));
        ASSERT_TRUE(referenceMeter && processedMeter);

        LevelMatch match;
        match.prepare(rate, 2);
        match.requestStart();

        PeakingEq eq[] = { PeakingEq(rate), PeakingEq(rate) };
        std::uint64_t state = 99;
        std::vector<double> reference[2], processed[2], referenceFrames, processedFrames;
        for (std::size_t start = 0; start < measuredFrames; start += block)
        {
            const std::size_t frames = std::min(block, measuredFrames - start);
            referenceFrames.resize(2 * frames);
            processedFrames.resize(2 * frames);
            for (std::size_t c = 0; c < 2; ++c)
            {
                reference[c].resize(frames);
                processed[c].resize(frames);
            }
            for (std::size_t i = 0; i < frames; ++i)
                for (std::size_t c = 0; c < 2; ++c)
                {
                    // Fixed-seed 64-bit linear congruential step, reset to 99 for each rate, so
                    // every run and every rate gets the same noise sequence.
                    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                    // The top 53 bits are scaled into [0, 1), mapped to [-1, 1) and then scaled to
                    // +-0.3.
                    const double r = 0.3 * (static_cast<double>(state >> 11) * 0x1.0p-53 * 2.0 - 1.0);
                    const double p = processedGain * eq[c].process(r);
                    // Each sample goes interleaved to the meter buffers and planar to LevelMatch,
                    // so both see identical audio.
                    reference[c][i] = referenceFrames[2 * i + c] = r;
                    processed[c][i] = processedFrames[2 * i + c] = p;
                }
            ebur128_add_frames_double(referenceMeter.get(), referenceFrames.data(), frames);
            ebur128_add_frames_double(processedMeter.get(), processedFrames.data(), frames);
            const double* r[] = { reference[0].data(), reference[1].data() };
            const double* p[] = { processed[0].data(), processed[1].data() };
            match.process(r, p, 2, frames);
        }

        const auto result = match.snapshot();
        ASSERT_EQ(result.phase, LevelMatchPhase::matched) << rate << " Hz";
        EXPECT_EQ(result.capturedSeconds, 10.0);
        const double expected = integratedLoudness(referenceMeter) - integratedLoudness(processedMeter);
        // Keeps the expected trim inside the +-12 dB limit, so clamping cannot account for a
        // mismatch.
        EXPECT_LT(std::fabs(expected), 12.0);
        EXPECT_NEAR(result.gainDb, expected, 0.05) << rate << " Hz";
    }
}
} // namespace
} // namespace tvo::analysis
