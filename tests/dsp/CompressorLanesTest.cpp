// Two compressors side by side in vector lanes against each alone, every
// instruction-set level against the baseline, and the lanes against the
// sample-by-sample code: all must give the same bits.

#include "dsp/CompressorLanes.h"
#include "dsp/CompressorModel.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tvo::dsp
{
namespace
{
constexpr double kRate = 96000.0;
// Feeds the awkward samples in programme, together with -inf and nan, so every path must carry
// non-finite input to the same bits.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <typename T>
using Channels = std::vector<std::vector<T>>;

// Noise whose level swings across the threshold, with a loud burst, a
// silent stretch and the non-finite values in it.
template <typename T>
Channels<T> programme(std::size_t channels, std::size_t length, unsigned seed)
{
    // A fixed seed makes two calls with the same seed give identical signals. The tests rely on
    // this for their copies, and on seeds 1 and 2 giving different ones.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Channels<T> signal(channels, std::vector<T>(length));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < length; ++i)
        {
            // The level runs in a 3000-sample cycle: -6 dB, then -40 dB, then -20 + 5c dB. For
            // example, sample 2500 of channel 1 falls in the last third and gets -15 dB, about
            // 0.178 in amplitude.
            const double levelDb = i % 3000 < 1000 ? -6.0 : i % 3000 < 2000 ? -40.0 : -20.0 + 5.0 * c;
            // Draws come channel by channel, so a channel's noise depends on how many samples the
            // channels before it took.
            signal[c][i] = static_cast<T>(std::pow(10.0, levelDb / 20.0) * uniform(random));
        }
    // Only signals longer than 4000 samples get the 600-sample silence in every channel. The 512-
    // and 200-sample signals used below skip it.
    for (std::size_t i = 4000; i < 4600 && i < length; ++i)
        for (auto& channel : signal)
            channel[i] = T {};
    const std::array<double, 3> awkward { inf, -inf, nan };
    // Puts +inf at sample 500 of channel 0, -inf at 597 of channel 1 (channel 0 when mono), and
    // nan at 694 of channel 0. A signal of 500 samples or fewer gets none of them.
    for (std::size_t k = 0; k < awkward.size() && 500 + 97 * k < length; ++k)
        signal[k % channels][500 + 97 * k] = static_cast<T>(awkward[k]);
    return signal;
}

// Returns one pointer per channel, offset to a block's start. They stay valid only while the
// channel vectors are not resized, and the offset is not checked against the length.
template <typename T>
std::vector<T*> pointers(Channels<T>& signal, std::size_t offset)
{
    std::vector<T*> result;
    for (auto& channel : signal)
        result.push_back(channel.data() + offset);
    return result;
}

// Compares bit patterns rather than values, so equal NaNs match and +0 and -0 differ. Sizes come
// from a alone. The first mismatch is reported through ADD_FAILURE, and the function returns false
// so the caller's EXPECT_TRUE fails too.
template <typename T>
bool sameBits(const Channels<T>& a, const Channels<T>& b)
{
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(a[c][i])
                != std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(b[c][i]))
            {
                ADD_FAILURE() << "channel " << c << " first differs at " << i << ": " << a[c][i] << " " << b[c][i];
                return false;
            }
    return true;
}

struct Case
{
    const char* name;
    CompressorConfig config;
    std::size_t channels;
    bool sidechain;
};

std::vector<Case> cases()
{
    // Every case starts from this config; any field a case leaves alone keeps the CompressorConfig
    // default.
    CompressorConfig base;
    base.enabled = true;
    base.thresholdDbfs = -24.0;
    base.ratio = 4.0;
    base.attackMs = 1.0;
    base.releaseMs = 60.0;
    std::vector<Case> all;
    // Each case copies base and applies its own edit, so edits never leak from one case into the
    // next.
    const auto add = [&](const char* name, std::size_t channels, bool sidechain, auto edit) {
        CompressorConfig c = base;
        edit(c);
        all.push_back({ name, c, channels, sidechain });
    };
    add("peak, hard knee, linked", 2, false, [](CompressorConfig& c) { c.kneeDb = 0.0; });
    add("rms, soft knee, programme, partial link", 2, false, [](CompressorConfig& c) {
        c.detector = CompressorDetector::rms;
        c.releaseMode = CompressorReleaseMode::programme;
        c.kneeDb = 12.0;
        c.stereoLink = 0.4;
    });
    add("high-passed detector, partial mix, makeup", 2, false, [](CompressorConfig& c) {
        c.sidechainHighPassEnabled = true;
        c.mix = 0.6;
        c.makeupDb = 6.0;
        c.stereoLink = 0.0;
    });
    add("external sidechain", 2, true, [](CompressorConfig& c) { c.stereoLink = 0.7; });
    add("mono", 1, false, [](CompressorConfig& c) { c.detector = CompressorDetector::rms; });
    add("switched off: the detectors still run", 2, false, [](CompressorConfig& c) { c.enabled = false; });
    // With a ratio of 1 this case only applies makeup. The test below puts a sample near the float
    // maximum so that 24 dB of makeup (about 15.85 times) carries it past what a float holds.
    add("makeup past the largest float", 2, false, [](CompressorConfig& c) {
        c.makeupDb = 24.0;
        c.ratio = 1.0;
    });
    return all;
}

// Blocks of awkward lengths, with a settings change half way (its glide
// runs sample by sample, then the lanes take over again).
constexpr std::array<std::size_t, 6> kBlocks { 1, 7, 64, 65, 300, 1 };

template <typename T>
void expectPairMatchesEachAlone(const Case& c)
{
    constexpr std::size_t length = 12000;
    // Models 0 and 1 run as a pair; models 2 and 3 run alone on copies of the pair's input.
    std::array<CompressorModel<T>, 4> models; // pair, pair, alone, alone
    for (auto& model : models)
    {
        model.setConfig(c.config);
        ASSERT_TRUE(model.prepare(kRate, 512, c.channels));
    }
    // Only signals 0 and 1 are generated; 2 and 3 are copied from them, so each lone model hears
    // exactly what its paired counterpart hears.
    std::array<Channels<T>, 4> signals { programme<T>(c.channels, length, 1), programme<T>(c.channels, length, 2) };
    signals[2] = signals[0];
    signals[3] = signals[1];
    // Only the makeup case sets makeupDb to 24. It places half the float maximum at sample 700 of
    // channel 0 in all four signals.
    if (c.config.makeupDb == 24.0)
        for (auto& signal : signals)
            signal[0][700] = static_cast<T>(std::numeric_limits<float>::max() / 2.0f);
    // The external key has two channels from seed 3 and is passed only when the case asks for a
    // sidechain.
    Channels<T> sidechain = programme<T>(2, length, 3);

    std::size_t block = 0;
    // The step uses the same kBlocks entry as the block size on the next line. With block at 0,
    // the first block is 1 sample and start then moves by 1; the second is 7 samples and start
    // moves by 7. The lengths cycle 1, 7, 64, 65, 300, 1.
    for (std::size_t start = 0; start < length; start += kBlocks[block++ % kBlocks.size()])
    {
        // Every block starting in [6000, 6300) sets the changed config again on all four models
        // together, so pair and lone models see the same change at the same boundaries.
        if (start >= length / 2 && start < length / 2 + 300)
        {
            CompressorConfig changed = c.config;
            changed.thresholdDbfs -= 6.0;
            for (auto& model : models)
                model.setConfig(changed);
        }
        // Clips the last block to the samples left; the loop then ends because start passes the
        // length.
        const std::size_t samples = std::min(kBlocks[block % kBlocks.size()], length - start);
        std::array<std::vector<T*>, 4> io;
        for (std::size_t m = 0; m < 4; ++m)
            io[m] = pointers(signals[m], start);
        std::vector<const T*> detector;
        for (auto& channel : sidechain)
            detector.push_back(channel.data() + start);
        // Without an external key, a null pointer with zero channels is passed.
        const T* const* side = c.sidechain ? detector.data() : nullptr;
        const std::size_t sideChannels = c.sidechain ? 2 : 0;

        CompressorModel<T>::processPair(models[0], io[0].data(), models[1], io[1].data(), c.channels, samples, side,
                                        sideChannels);
        models[2].process(io[2].data(), c.channels, samples, side, sideChannels);
        models[3].process(io[3].data(), c.channels, samples, side, sideChannels);
        // The meters are compared after every block so that any divergence is reported with the
        // block's start.
        for (std::size_t m = 0; m < 2; ++m)
        {
            ASSERT_EQ(models[m].peakAppliedGainReductionDb(), models[m + 2].peakAppliedGainReductionDb()) << start;
            ASSERT_EQ(models[m].appliedGainReductionDb(), models[m + 2].appliedGainReductionDb()) << start;
            ASSERT_EQ(models[m].gainReductionDb(0), models[m + 2].gainReductionDb(0)) << start;
            ASSERT_EQ(models[m].gainReductionDb(1), models[m + 2].gainReductionDb(1)) << start;
        }
    }
    EXPECT_TRUE(sameBits(signals[0], signals[2]));
    EXPECT_TRUE(sameBits(signals[1], signals[3]));
    // Whether the models report an exact identity must also agree between pair and alone.
    EXPECT_EQ(models[0].isExactIdentity(), models[2].isExactIdentity());
}

TEST(CompressorLanes, TwoModelsSideBySideGiveTheBitsOfEachAlone)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        expectPairMatchesEachAlone<float>(c);
        expectPairMatchesEachAlone<double>(c);
    }
}

// Models whose settings differ run one after the other, each as alone.
TEST(CompressorLanes, ModelsOutOfStepRunOneAfterTheOther)
{
    // Two configs that differ only in ratio. Even-numbered models get gentle and odd-numbered ones
    // get hard, so the pair is out of step.
    CompressorConfig gentle;
    gentle.enabled = true;
    gentle.ratio = 2.0;
    CompressorConfig hard = gentle;
    hard.ratio = 10.0;
    std::array<CompressorModel<double>, 4> models;
    for (std::size_t m = 0; m < 4; ++m)
    {
        models[m].setConfig(m % 2 == 0 ? gentle : hard);
        ASSERT_TRUE(models[m].prepare(kRate, 512, 2));
    }
    std::array<Channels<double>, 4> signals;
    // Seed 4 for all four, so every model starts from identical input.
    for (auto& signal : signals)
        signal = programme<double>(2, 512, 4);
    std::array<std::vector<double*>, 4> io;
    for (std::size_t m = 0; m < 4; ++m)
        io[m] = pointers(signals[m], 0);
    CompressorModel<double>::processPair(models[0], io[0].data(), models[1], io[1].data(), 2, 512, nullptr, 0);
    models[2].process(io[2].data(), 2, 512);
    models[3].process(io[3].data(), 2, 512);
    EXPECT_TRUE(sameBits(signals[0], signals[2]));
    EXPECT_TRUE(sameBits(signals[1], signals[3]));
    // The hard model must reduce more than the gentle one, which shows that neither model ran with
    // the other's settings.
    EXPECT_GT(models[1].peakAppliedGainReductionDb(), models[0].peakAppliedGainReductionDb());
}

// A stereo compressor keyed by a mono sidechain runs sample by sample; keyed
// by the same sidechain on both channels it runs in lanes. Each detector
// hears the same signal either way, so the bits must agree.
TEST(CompressorLanes, LanesGiveTheBitsOfTheSampleBySampleCode)
{
    // Only stereo cases apply, since the comparison needs a stereo compressor.
    for (const Case& c : cases())
    {
        if (c.channels != 2)
            continue;
        SCOPED_TRACE(c.name);
        CompressorModel<double> bySample;
        CompressorModel<double> inLanes;
        for (auto* model : { &bySample, &inLanes })
        {
            model->setConfig(c.config);
            ASSERT_TRUE(model->prepare(kRate, 512, 2));
        }
        Channels<double> a = programme<double>(2, 6000, 5);
        Channels<double> b = a;
        // One mono key: bySample gets it as one channel, inLanes gets it twice.
        const Channels<double> key = programme<double>(1, 6000, 6);
        for (std::size_t start = 0; start < 6000; start += 300)
        {
            const double* mono[] { key[0].data() + start };
            const double* both[] { key[0].data() + start, key[0].data() + start };
            bySample.process(pointers(a, start).data(), 2, 300, mono, 1);
            inLanes.process(pointers(b, start).data(), 2, 300, both, 2);
            ASSERT_EQ(bySample.gainReductionDb(1), inLanes.gainReductionDb(1)) << start;
            ASSERT_EQ(bySample.peakAppliedGainReductionDb(), inLanes.peakAppliedGainReductionDb()) << start;
        }
        EXPECT_TRUE(sameBits(a, b));
    }
}

// Every level the processor supports against the baseline, one and two
// models, runs shorter and longer than a stretch.
TEST(CompressorLanes, EveryInstructionSetLevelGivesTheBitsOfTheBaseline)
{
    // Settings go straight to the lane kernel, bypassing CompressorConfig.
    CompressorLaneSettings settings;
    settings.highPassCoefficient = 0.01;
    settings.highPassEnabled = 0.5;
    settings.rmsCoefficient = 0.999;
    settings.attackCoefficient = 0.9;
    settings.releaseCoefficient = 0.9995;
    settings.programmeRiseCoefficient = 0.9999;
    settings.programmeFallCoefficient = 0.99999;
    settings.thresholdDb = -30.0;
    settings.slope = 0.75;
    settings.kneeDb = 6.0;
    // -33 dB equals thresholdDb (-30) minus half of kneeDb (6). That is about 0.0224, scaled by 1
    // - 1e-6 to sit just below that level.
    settings.certainlyBelowLevel = std::pow(10.0, -33.0 / 20.0) * (1.0 - 1e-6);
    settings.makeupDb = 2.0;
    settings.wet = 0.8;
    settings.link = 0.5;
    settings.rmsDetector = true;
    settings.programmeRelease = true;

    // The same VectorMath goes to every level, so only the kernel differs between runs.
    const VectorMath math = VectorMath::fastest();
    for (const std::size_t models : { 1, 2 })
        for (const std::size_t length : { 1, 5, 64, 200 })
        {
            Channels<float> reference;
            std::array<CompressorLaneState, 2> referenceStates {};
            // Baseline comes first, so the reference is stored before any other level is compared
            // against it. Unsupported levels are skipped.
            for (const auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
            {
                if (!isSupported(level))
                    continue;
                SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)) + ", models " + std::to_string(models)
                             + ", length " + std::to_string(length));
                // Seed 7 at every level gives identical input, with two channels per model.
                Channels<float> signal = programme<float>(2 * models, length, 7);
                std::array<CompressorLaneState, 2> states {};
                CompressorLaneRun<float> run;
                run.modelCount = models;
                run.samples = length;
                run.settings = settings;
                for (std::size_t m = 0; m < models; ++m)
                {
                    // The state starts non-zero, so each kernel must carry the state it is handed
                    // rather than start from rest.
                    states[m].reductionDb = { 3.0, 1.0, 2.0 };
                    states[m].meanSquare = { 0.01, 0.02, 0.03 };
                    run.models[m].io = { signal[2 * m].data(), signal[2 * m + 1].data() };
                    // Each model's detector reads its own two io channels.
                    run.models[m].detector = { signal[2 * m].data(), signal[2 * m + 1].data() };
                    run.models[m].state = &states[m];
                }
                // compressorLanesFor picks the kernel for this level and runs it in place on the
                // signal and states.
                compressorLanesFor<float>(level)(run, math);
                // The baseline run fills the reference that later levels must match bit for bit,
                // along with every state field.
                if (level == SimdLevel::baseline)
                {
                    reference = signal;
                    referenceStates = states;
                    continue;
                }
                EXPECT_TRUE(sameBits(signal, reference));
                for (std::size_t m = 0; m < models; ++m)
                {
                    EXPECT_EQ(states[m].reductionDb, referenceStates[m].reductionDb);
                    EXPECT_EQ(states[m].programmeDb, referenceStates[m].programmeDb);
                    EXPECT_EQ(states[m].meanSquare, referenceStates[m].meanSquare);
                    EXPECT_EQ(states[m].highPass, referenceStates[m].highPass);
                }
            }
        }
}

} // namespace
} // namespace tvo::dsp
