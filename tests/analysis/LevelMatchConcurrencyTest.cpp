/*
 * Stress test for LevelMatch under concurrent use. One thread feeds audio, two send control
 * requests at random sample positions, and two poll snapshots and check each one for
 * contradictions. The threads coordinate only through the processed-sample count and two
 * completion flags, so request timing follows audio position rather than wall time. The final
 * measurement checks that the object still produces a correct clamped result afterwards.
 */
#include "analysis/LevelMatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tvo::analysis
{
namespace
{
// Returns what is wrong with a published result, or nothing.
std::string contradiction(const LevelMatchSnapshot& s)
{
    // Phases 0 to 5 are accepted; any higher value can only come from an inconsistent read.
    if (static_cast<int>(s.phase) > 5)
        return "phase " + std::to_string(static_cast<int>(s.phase));
    if (!std::isfinite(s.gainDb) || std::fabs(s.gainDb) > 12.0)
        return "gain " + std::to_string(s.gainDb);
    if (!s.valid && (s.gainDb != 0.0 || s.clamped || s.stale))
        return "result without valid";
    // Gain is capped at +-12 dB, and clamped must mean the result sits exactly on that cap.
    if (s.clamped && std::fabs(s.gainDb) != 12.0)
        return "clamped at " + std::to_string(s.gainDb);
    // Capture is bounded at 30 s, and accepted time can never exceed captured time.
    if (s.acceptedSeconds < 0.0 || s.acceptedSeconds > s.capturedSeconds || s.capturedSeconds > 30.0)
        return "seconds " + std::to_string(s.acceptedSeconds) + " of " + std::to_string(s.capturedSeconds);
    return {};
}

// The audio thread measures without pause at a low rate (so that a
// measurement takes a few thousand blocks), two threads throw requests at it
// at random moments, and two readers check every snapshot they take. When the
// requesters have finished, one last measurement runs undisturbed on a signal
// 20 dB louder than its reference and must end clamped.
TEST(LevelMatchConcurrency, RequestsFromOtherThreadsNeverTearTheResult)
{
    constexpr double rate = 4000.0;
    constexpr std::uint64_t requestsEnd = 1500000;
    // requestsEnd is 375 s of audio. The extra 60000 samples are 15 s at this rate, enough for the
    // final 10 s measurement.
    constexpr std::uint64_t totalSamples = requestsEnd + 60000; // room for one 10 s measurement
    constexpr int requesterCount = 2;

    LevelMatch match;
    match.prepare(rate, 2);
    std::atomic<std::uint64_t> processedSamples { 0 };
    std::atomic<int> requestersDone { 0 };
    std::atomic<bool> done { false };
    LevelMatchSnapshot last;

    std::thread audio([&] {
        std::mt19937 random(3);
        std::uniform_int_distribution<std::size_t> blockSize(1, 512);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        // As levels, 0.05 and 10 are about -26 and +20 dB, and 0.7 and 1.5 about -3 and +3.5 dB.
        const float gains[] = { 0.05f, 0.7f, 10.0f, 1.5f }; // two of them beyond +-12 dB
        std::vector<float> reference[2], processed[2];
        for (auto* signal : { &reference, &processed })
            for (auto& channel : *signal)
                channel.resize(512);

        std::uint64_t position = 0;
        bool finalStarted = false;
        while (position < totalSamples)
        {
            if (position >= requestsEnd && !finalStarted)
            {
                // Waiting here guarantees that no cancel, reset or stale mark can land during the
                // final measurement.
                while (requestersDone.load(std::memory_order_acquire) < requesterCount)
                    std::this_thread::yield();
                match.requestStart();
                finalStarted = true;
            }
            // The gain cycles through the four values every 30000 samples, 7.5 s. In the final
            // phase it stays at 10, so the trim wants -20 dB and must clamp.
            const float gain = finalStarted ? 10.0f : gains[(position / 30000) % 4];
            const std::size_t samples = blockSize(random);
            for (std::size_t i = 0; i < samples; ++i)
                for (std::size_t c = 0; c < 2; ++c)
                {
                    reference[c][i] = noise(random);
                    processed[c][i] = gain * reference[c][i];
                }
            const float* r[] = { reference[0].data(), reference[1].data() };
            const float* p[] = { processed[0].data(), processed[1].data() };
            match.process(r, p, 2, samples);
            position += samples;
            // Release after process, so a requester that sees the count knows that much audio has
            // already been fed.
            processedSamples.store(position, std::memory_order_release);
        }
        // Taken on the audio thread after the last block; the join below makes it visible to the
        // test thread.
        last = match.snapshot();
        done.store(true, std::memory_order_release);
    });

    std::vector<std::thread> requesters;
    for (unsigned seed = 11; seed < 11 + requesterCount; ++seed)
        requesters.emplace_back([&, seed] {
            std::mt19937 random(seed);
            std::uniform_int_distribution<std::uint64_t> pause(5000, 80000);
            // Of the 20 outcomes, 12 start a measurement, 3 cancel, 2 reset and 3 mark the result
            // stale.
            std::uniform_int_distribution<int> kind(0, 19);
            // Requests fall 5000 to 80000 samples apart, 1.25 to 20 s at this rate, and stop
            // before requestsEnd.
            for (std::uint64_t due = pause(random); due < requestsEnd; due += pause(random))
            {
                while (processedSamples.load(std::memory_order_acquire) < due)
                    std::this_thread::yield();
                const int k = kind(random);
                if (k < 12)
                    match.requestStart();
                else if (k < 15)
                    match.requestCancel();
                else if (k < 17)
                    match.reset();
                else
                    match.markStale();
            }
            requestersDone.fetch_add(1, std::memory_order_release);
        });

    std::vector<std::string> faults(2);
    std::vector<std::thread> readers;
    for (auto& fault : faults)
        readers.emplace_back([&] {
            std::uint64_t generation = 0;
            // Each reader stops at its first fault, so the message it keeps is the first one it
            // saw.
            while (!done.load(std::memory_order_acquire) && fault.empty())
            {
                const auto snapshot = match.snapshot();
                fault = contradiction(snapshot);
                // Generation must never decrease between successive snapshots taken by one thread.
                if (snapshot.generation < generation)
                    fault = "generation went back";
                generation = snapshot.generation;
            }
        });

    audio.join();
    for (auto& thread : requesters)
        thread.join();
    for (auto& thread : readers)
        thread.join();

    for (const auto& fault : faults)
        EXPECT_TRUE(fault.empty()) << fault;
    EXPECT_EQ(last.phase, LevelMatchPhase::matched);
    EXPECT_TRUE(last.clamped);
    EXPECT_EQ(last.gainDb, -12.0);
    EXPECT_TRUE(contradiction(last).empty()) << contradiction(last);
}
} // namespace
} // namespace tvo::analysis
