#include "dsp/DistortionTelemetry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tvo::dsp
{
namespace
{
// Bucket contents that spell their own index, exactly for any index below
// 2^40: at 2000 Hz a bucket holds two samples, the low 20 bits as a negative
// minimum and the rest as a non-negative maximum.
float encodedMin(std::uint64_t index)
{
    return -static_cast<float>((index & 0xFFFFF) + 1);
}

float encodedMax(std::uint64_t index)
{
    return static_cast<float>(index >> 20);
}

// One writer publishing such buckets in blocks of random length, resetting
// now and then, and readers that must only ever see whole, matching buckets
// in one unbroken, rising run.
TEST(DistortionTelemetryConcurrency, ReadersSeeOnlyWholeBucketsInRisingUnbrokenRuns)
{
    constexpr double rate = 2000.0;
    // The writer goes on until every reader has had enough reads that
    // delivered something; the time limit only keeps a starved reader from
    // hanging the test.
    constexpr std::uint64_t minimumBuckets = 200000;
    constexpr auto timeLimit = std::chrono::seconds(20);
    constexpr std::size_t readsPerReader = 1000;
    constexpr int readerCount = 3;

    auto telemetry = std::make_unique<DistortionTelemetry>();
    std::atomic<std::uint64_t> published { 0 };
    std::atomic<bool> done { false };
    std::atomic<int> readersSatisfied { 0 };

    std::thread writer([&] {
        std::mt19937 random(1);
        std::uniform_int_distribution<std::size_t> bucketsPerBlock(1, 350);
        std::vector<double> block(700);
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;
        std::uint64_t next = 1;
        std::size_t blocks = 0;
        while (next <= minimumBuckets
               || (readersSatisfied.load(std::memory_order_acquire) < readerCount
                   && std::chrono::steady_clock::now() < deadline))
        {
            // Whole buckets only, so that a reset between blocks never leaves
            // half of one behind.
            const std::size_t buckets = bucketsPerBlock(random);
            for (std::size_t b = 0; b < buckets; ++b)
            {
                block[2 * b] = encodedMin(next + b);
                block[2 * b + 1] = encodedMax(next + b);
            }
            const double* channel[] = { block.data() };
            telemetry->capture(channel, channel, 1, 2 * buckets, rate, (blocks & 1) == 0);
            next += buckets;
            published.store(next - 1, std::memory_order_release);
            if (++blocks % 97 == 0)
                telemetry->reset();
            if (blocks % 13 == 0)
                std::this_thread::yield();
        }
        done.store(true, std::memory_order_release);
    });

    struct Findings
    {
        std::size_t reads = 0, delivered = 0; // reads that delivered entries
        std::string fault;
    };
    std::vector<Findings> findings(readerCount);
    std::vector<std::thread> readers;
    for (int r = 0; r < readerCount; ++r)
        readers.emplace_back([&, r] {
            Findings& mine = findings[static_cast<std::size_t>(r)];
            // The last reader starts afresh every time: it always reads the
            // whole 750, the oldest of which the writer is about to overwrite.
            const bool startsAfresh = r == readerCount - 1;
            DistortionTelemetryCursor cursor = r == 0 ? telemetry->cursor() : DistortionTelemetryCursor {};
            std::uint64_t lastSeen = 0;
            while (!done.load(std::memory_order_acquire) && mine.fault.empty())
            {
                if (startsAfresh)
                    cursor = {};
                const auto snapshot = telemetry->readAfter(cursor);
                const auto publishedNow = published.load(std::memory_order_acquire);
                if (!snapshot.consistent || snapshot.count == 0)
                    continue;
                if (++mine.reads == readsPerReader)
                    readersSatisfied.fetch_add(1, std::memory_order_release);
                mine.delivered += snapshot.count;
                if (snapshot.lastIndex - snapshot.firstIndex + 1 != snapshot.count)
                    mine.fault = "run not contiguous";
                else if (startsAfresh ? snapshot.lastIndex < lastSeen : snapshot.firstIndex <= lastSeen)
                    mine.fault = "index went back";
                else if (snapshot.lastIndex > publishedNow + 1000)
                    mine.fault = "index from the future";
                for (std::size_t j = 0; j < snapshot.count && mine.fault.empty(); ++j)
                {
                    const auto index = snapshot.firstIndex + j;
                    if (snapshot.entries[j].min != encodedMin(index) || snapshot.entries[j].max != encodedMax(index))
                        mine.fault = "entry " + std::to_string(index) + " holds "
                            + std::to_string(snapshot.entries[j].min);
                }
                if (snapshot.count < snapshot.entries.size() && snapshot.entries[snapshot.count].min != 0.0f)
                    mine.fault = "stale entry beyond count";
                lastSeen = snapshot.lastIndex;
            }
        });

    writer.join();
    for (auto& reader : readers)
        reader.join();

    for (const auto& f : findings)
    {
        EXPECT_TRUE(f.fault.empty()) << f.fault;
        EXPECT_GT(f.delivered, 0u);
    }
}
} // namespace
} // namespace tvo::dsp
