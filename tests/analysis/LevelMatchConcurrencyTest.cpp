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
    if (static_cast<int>(s.phase) > 5)
        return "phase " + std::to_string(static_cast<int>(s.phase));
    if (!std::isfinite(s.gainDb) || std::fabs(s.gainDb) > 12.0)
        return "gain " + std::to_string(s.gainDb);
    if (!s.valid && (s.gainDb != 0.0 || s.clamped || s.stale))
        return "result without valid";
    if (s.clamped && std::fabs(s.gainDb) != 12.0)
        return "clamped at " + std::to_string(s.gainDb);
    if (s.acceptedSeconds < 0.0 || s.acceptedSeconds > s.capturedSeconds || s.capturedSeconds > 30.0)
        return "seconds " + std::to_string(s.acceptedSeconds) + " of " + std::to_string(s.capturedSeconds);
    return {};
}

// The audio thread measures without pause at a low rate (so that a
// measurement takes a few thousand blocks), two threads throw requests at it
// at random moments, and two readers check every snapshot they take.
TEST(LevelMatchConcurrency, RequestsFromOtherThreadsNeverTearTheResult)
{
    constexpr double rate = 4000.0;
    constexpr std::uint64_t totalSamples = 2000000;

    LevelMatch match;
    match.prepare(rate, 2);
    std::atomic<std::uint64_t> processedSamples { 0 };
    std::atomic<bool> done { false };

    std::thread audio([&] {
        std::mt19937 random(3);
        std::uniform_int_distribution<std::size_t> blockSize(1, 512);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        const float gains[] = { 0.05f, 0.7f, 1.5f, 10.0f }; // two of them beyond +-12 dB
        std::vector<float> reference[2], processed[2];
        for (auto* signal : { &reference, &processed })
            for (auto& channel : *signal)
                channel.resize(512);

        std::uint64_t position = 0;
        while (position < totalSamples)
        {
            const float gain = gains[(position / 30000) % 4];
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
            processedSamples.store(position, std::memory_order_release);
        }
        done.store(true, std::memory_order_release);
    });

    std::vector<std::thread> requesters;
    for (unsigned seed : { 11u, 12u })
        requesters.emplace_back([&, seed] {
            std::mt19937 random(seed);
            std::uniform_int_distribution<std::uint64_t> pause(5000, 80000);
            std::uniform_int_distribution<int> kind(0, 19);
            std::uint64_t due = pause(random);
            while (!done.load(std::memory_order_acquire))
            {
                if (processedSamples.load(std::memory_order_acquire) < due)
                {
                    std::this_thread::yield();
                    continue;
                }
                const int k = kind(random);
                if (k < 12)
                    match.requestStart();
                else if (k < 15)
                    match.requestCancel();
                else if (k < 17)
                    match.reset();
                else
                    match.markStale();
                due += pause(random);
            }
        });

    struct Findings
    {
        std::string fault;
        std::size_t matched = 0, clamped = 0;
    };
    std::vector<Findings> findings(2);
    std::vector<std::thread> readers;
    for (auto& mine : findings)
        readers.emplace_back([&] {
            std::uint64_t generation = 0;
            while (!done.load(std::memory_order_acquire) && mine.fault.empty())
            {
                const auto snapshot = match.snapshot();
                mine.fault = contradiction(snapshot);
                if (snapshot.generation < generation)
                    mine.fault = "generation went back";
                generation = snapshot.generation;
                mine.matched += snapshot.phase == LevelMatchPhase::matched;
                mine.clamped += snapshot.clamped;
            }
        });

    audio.join();
    for (auto& thread : requesters)
        thread.join();
    for (auto& thread : readers)
        thread.join();

    std::size_t matched = 0, clamped = 0;
    for (const auto& f : findings)
    {
        EXPECT_TRUE(f.fault.empty()) << f.fault;
        matched += f.matched;
        clamped += f.clamped;
    }
    EXPECT_GT(matched, 0u);
    EXPECT_GT(clamped, 0u);
    EXPECT_TRUE(contradiction(match.snapshot()).empty());
}
} // namespace
} // namespace tvo::analysis
