/*
 * Checks the bundle at the VST3 boundary. For the factory test, Vst3Module loads the shared object
 * directly and calls its ModuleEntry and GetPluginFactory exports; on destruction it releases the
 * factory, calls ModuleExit and unloads the object. The factory must report the vendor info and
 * two classes whose IDs match those built by classId. The remaining tests go through the
 * JUCE-based host: the latency reported for each sample rate and quality, and a mono sidechain
 * beside a stereo main driving the compressor.
 */
#include "tests/plugin/host/HostFixture.h"
#include "tools/host/TestSignal.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <array>
#include <cstring>

namespace tvo::host::test
{
namespace
{
// The VST3 factory as a host reaches it: the module's own exported entry
// points, without JUCE's hosting in between.
class Vst3Module
{
public:
    // RTLD_NOW resolves every symbol at load; if loading fails, the constructor returns with
    // factory still null, which the test asserts against.
    Vst3Module()
    {
        const auto binary = builtBundle().getChildFile("Contents/x86_64-linux/Tarvo's Zuzuz.so");
        handle = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*)(void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        if (auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry")); entry != nullptr)
            entered = entry(handle);
        if (auto get = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory")); get != nullptr)
            factory = get();
    }
    // Teardown runs in the reverse order of setup: the factory is released while the module is
    // still entered, then ModuleExit runs, then dlclose.
    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();
        using Exit = bool (*)();
        if (auto exit = reinterpret_cast<Exit>(dlsym(handle, "ModuleExit")); entered && exit != nullptr)
            exit();
        if (handle != nullptr)
            dlclose(handle);
    }
    // Not copyable, since two copies would release the factory and close the handle twice.
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    Steinberg::IPluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
    bool entered = false;
};

// Four 32-bit words, each stored most significant byte first.
std::array<unsigned char, 16> classId(std::uint32_t role)
{
    const std::uint32_t words[] { 0xABCDEF01u, role, 0x54617276u /* Tarv */, 0x54767374u /* Tvst */ };
    std::array<unsigned char, 16> bytes {};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
    return bytes;
}

TEST(BundleFactory, DeclaresTheVendorAndBothClassesWithTheirIdentifiers)
{
    Vst3Module module;
    ASSERT_NE(module.factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ(module.factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "Solvarik");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, Steinberg::PFactoryInfo::kUnicode);

    struct Expected
    {
        const char* category;
        std::uint32_t role;
    };
    const Expected classes[] { { "Audio Module Class", 0x9182FAEBu }, { "Component Controller Class", 0x1234ABCDu } };
    ASSERT_EQ(module.factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo classInfo {};
        ASSERT_EQ(module.factory->getClassInfo(i, &classInfo), Steinberg::kResultOk);
        // Classes are matched by category rather than by index, so the factory may list them in
        // either order.
        const auto match = std::find_if(std::begin(classes), std::end(classes), [&](const Expected& e)
                                        { return std::strcmp(e.category, classInfo.category) == 0; });
        ASSERT_NE(match, std::end(classes)) << classInfo.category;
        EXPECT_STREQ(classInfo.name, "Tarvo's Zuzuz");
        EXPECT_EQ(classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);
        const auto expectedId = classId(match->role);
        EXPECT_EQ(std::memcmp(classInfo.cid, expectedId.data(), expectedId.size()), 0) << classInfo.category;
    }
}

TEST(BundleProcessor, ReportsLatencyForRateAndQuality)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    struct Case
    {
        double rate;
        const char* quality;
        int latency;
    };
    // The expected latencies are exact sample counts; at 4000 Hz in High quality the plug-in
    // reports none.
    for (const auto& c : { Case { 48000.0, "Standard", 224 }, Case { 48000.0, "High", 256 },
                           Case { 96000.0, "Standard", 160 }, Case { 4000.0, "High", 0 } })
    {
        // The quality is set before each prepare, so the latency read afterwards belongs to that
        // case's rate and quality.
        ASSERT_TRUE(host->setParameterFromText("global.quality", c.quality));
        RenderSettings settings;
        settings.sampleRate = c.rate;
        ASSERT_TRUE(host->prepare(settings));
        // Runs the message loop for 50 ms before the latency is read, so anything posted to the
        // message thread is handled first.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(host->latencySamples(), c.latency) << c.rate << " " << c.quality;
    }
}

TEST(BundleProcessor, AMonoSidechainBesideStereoMainDrivesTheCompressor)
{
    const auto host = loadBuiltBundle();
    ASSERT_NE(host, nullptr);
    RenderSettings settings;
    settings.sidechainChannels = 1;
    settings.doublePrecision = true;
    ASSERT_TRUE(host->prepare(settings));
    for (const auto& [id, text] : { std::pair { "comp.enabled", "1" }, std::pair { "comp.sc_source", "External" },
                                    std::pair { "comp.threshold_dbfs", "-40" }, std::pair { "comp.ratio", "10" } })
        ASSERT_TRUE(host->setParameterFromText(id, text)) << id;

    // The main sine at -30 dBFS sits 10 dB over the -40 dBFS threshold, while the key is a -6 dBFS
    // sine on the single sidechain channel.
    juce::AudioBuffer<float> input(2, 24000);
    TestSignal { TestSignal::Kind::sine, 440.0, -30.0 }.fill(input, settings.sampleRate);
    juce::AudioBuffer<float> loud(1, input.getNumSamples());
    TestSignal { TestSignal::Kind::sine, 220.0, -6.0 }.fill(loud, settings.sampleRate);
    juce::AudioBuffer<float> quiet(1, input.getNumSamples());
    quiet.clear();

    const auto squeezed = SignalLevels::of(host->render(input, &loud), 2);
    // The reset between the two renders keeps gain reduction left by the loud key from carrying
    // into the silent-key run.
    host->instance().reset();
    const auto untouched = SignalLevels::of(host->render(input, &quiet), 2);
    EXPECT_NEAR(untouched.peakDbfs, -30.0, 0.2) << "a silent key: no reduction";
    EXPECT_LT(squeezed.rmsDbfs, untouched.rmsDbfs - 10.0) << "the loud key pulls the main signal down";
}
} // namespace
} // namespace tvo::host::test
