// One repaint of the response display in each mode and look, at the size it
// has in the default window (1461 x 162, artwork look) or a console-sized
// screen (900 x 318), rendered by JUCE's software renderer into an image. The
// curves read the processor's live settings for every point, as they do on
// screen.
//
// Counter rt_factor: time per repaint over one frame of the editor's 30 Hz
// refresh (0.05 is 5 % of the frame).

#include "bench/RealTime.h"
#include "plugin/editor/widgets/EqResponseComponent.h"
#include "plugin/processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string_view>
#include <utility>

namespace
{
using Mode = tvo::plugin::EqResponseComponent::DisplayMode;

constexpr double kFramesPerSecond = 30.0;

constexpr std::pair<std::string_view, float> kBusySettings[] {
    { "colour.input.enabled", 1.0f },     { "filter.hp.enabled", 1.0f },    { "filter.hp.slope", 3.0f },
    { "filter.lp.enabled", 1.0f },        { "filter.lp.frequency_hz", 15000.0f },
    { "filter.lp.slope", 3.0f },          { "eq.low.gain_db", 5.0f },       { "eq.low_mid.gain_db", -7.0f },
    { "eq.high_mid.gain_db", 9.0f },      { "eq.high.gain_db", -4.0f },     { "comp.enabled", 1.0f },
    { "comp.threshold_dbfs", -30.0f },    { "comp.ratio", 4.0f },           { "comp.makeup_db", 6.0f },
    { "comp.mix", 70.0f },
};

// A full waveform: 750 columns of a swelling sine with a rising residue.
tvo::dsp::DistortionTelemetrySnapshot fullWaveform()
{
    tvo::dsp::DistortionTelemetrySnapshot snapshot;
    for (std::size_t i = 0; i < snapshot.entries.size(); ++i)
    {
        const auto level = 0.8f * std::abs(std::sin(0.05f * static_cast<float>(i)));
        snapshot.entries[i] = { -level, level, -90.0f + 0.09f * static_cast<float>(i), true };
    }
    snapshot.count = snapshot.entries.size();
    snapshot.statusActive = true;
    snapshot.statusResidueDb = -30.0f;
    return snapshot;
}

void responseDisplayRepaint(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    tvo::plugin::PluginProcessor processor;
    for (const auto& [id, value] : kBusySettings)
    {
        auto* parameter = processor.valueTreeState.getParameter(juce::String(std::string(id)));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    const bool artwork = state.range(1) != 0;
    tvo::plugin::EqResponseComponent display(processor);
    display.setArtworkMode(artwork);
    display.setDisplayMode(static_cast<Mode>(state.range(0)));
    display.setSize(artwork ? 1461 : 900, artwork ? 162 : 318);
    display.setDistortionTelemetrySnapshot(fullWaveform());

    juce::Image image(juce::Image::ARGB, display.getWidth(), display.getHeight(), true,
                      juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        display.paintEntireComponent(g, true);
    }
    tvo::bench::reportRealTimeFactor(state, 1.0, kFramesPerSecond);
}
BENCHMARK(responseDisplayRepaint)
    ->ArgNames({ "mode", "artwork" })
    ->ArgsProduct({ { 0, 1, 2 }, { 1, 0 } })
    ->Unit(benchmark::kMicrosecond);
} // namespace
