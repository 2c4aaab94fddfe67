#include "dsp/DistortionTelemetry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tvo::dsp
{
namespace
{
// One writer publishing buckets whose contents are their own index (at
// 1000 Hz every sample is a bucket: min = max = the sample), resetting now
// and then, and readers that must only ever see whole, matching buckets in
// one unbroken, rising run.
TEST(DistortionTelemetryConcurrency, ReadersSeeOnlyWholeBucketsInRisingUnbrokenRuns)
{
    constexpr double rate = 1000.0;
    // The writer goes on until every reader has read often enough (bounded,
    // so that a stuck reader cannot hang the test).
    constexpr std::uint64_t minimumBuckets = 200000;
    constexpr std::uint64_t maximumBuckets = 5000000;
    constexpr std::size_t readsPerReader = 3000;
    constexpr int readerCount = 3;

    auto telemetry = std::make_unique<DistortionTelemetry>();
    std::atomic<std::uint64_t> published { 0 };
    std::atomic<bool> done { false };
    std::atomic<int> readersSatisfied { 0 };

    std::thread writer([&] {
        std::mt19937 random(1);
        std::uniform_int_distribution<std::size_t> blockSize(1, 700);
        std::vector<double> block(700);
        std::uint64_t next = 1;
        std::size_t blocks = 0;
        while (next <= maximumBuckets
               && (next <= minimumBuckets || readersSatisfied.load(std::memory_order_acquire) < readerCount))
        {
            const std::size_t samples = blockSize(random);
            for (std::size_t i = 0; i < samples; ++i)
                block[i] = static_cast<double>(next + i);
            const double* channel[] = { block.data() };
            telemetry->capture(channel, channel, 1, samples, rate, (blocks & 1) == 0);
            next += samples;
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
        std::size_t reads = 0, delivered = 0;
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
                if (++mine.reads == readsPerReader)
                    readersSatisfied.fetch_add(1, std::memory_order_release);
                if (!snapshot.consistent || snapshot.count == 0)
                    continue;
                mine.delivered += snapshot.count;
                if (snapshot.lastIndex - snapshot.firstIndex + 1 != snapshot.count)
                    mine.fault = "run not contiguous";
                else if (startsAfresh ? snapshot.lastIndex < lastSeen : snapshot.firstIndex <= lastSeen)
                    mine.fault = "index went back";
                else if (snapshot.lastIndex > publishedNow + 1000)
                    mine.fault = "index from the future";
                for (std::size_t j = 0; j < snapshot.count && mine.fault.empty(); ++j)
                {
                    const auto expected = static_cast<float>(snapshot.firstIndex + j);
                    if (snapshot.entries[j].min != expected || snapshot.entries[j].max != expected)
                        mine.fault = "entry " + std::to_string(snapshot.firstIndex + j) + " holds "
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
