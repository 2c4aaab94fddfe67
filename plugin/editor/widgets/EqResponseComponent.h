#pragma once

#include "plugin/editor/widgets/WaveformHistory.h"

#include "dsp/DistortionTelemetry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace tvo::plugin
{

class PluginProcessor;

// The editor's screen. It shows one of three pictures: the linear filter and
// EQ response of the settings live right now, the compressor's static curve
// with Mix and makeup, or a travelling waveform of the signal after the input
// colour stage, coloured by its measured nonlinear residue. The curves come
// from the engine's own design functions, fed with the processor's current
// settings and internal rate, so they show what is processed.
//
// Two looks: the artwork look draws inside the glass of the interface artwork;
// the console look draws its own screen with a caption.
//
// It listens to the 33 host parameters that shape its pictures; their
// callbacks may arrive on any thread and only schedule a repaint on the
// message thread. Everything else runs on the message thread.
class EqResponseComponent : public juce::Component,
                            private juce::AudioProcessorValueTreeState::Listener,
                            private juce::AsyncUpdater
{
public:
    enum class DisplayMode : std::int32_t
    {
        FilterEq = 0,
        Compressor = 1,
        Distortion = 2,
    };

    static constexpr const char* componentId = "eq-response";

    // The processor must outlive the display.
    explicit EqResponseComponent(PluginProcessor& processor);
    ~EqResponseComponent() override;

    // Changing the mode retitles the display for assistive technology and
    // repaints it; the current mode again changes nothing.
    void setDisplayMode(DisplayMode mode);
    DisplayMode getDisplayMode() const noexcept { return displayMode; }

    // Chosen once by the layout.
    void setArtworkMode(bool shouldUseArtworkLook);
    bool isArtworkMode() const noexcept { return artworkMode; }

    // One refresh tick of the waveform: reads the telemetry written since the
    // last read and merges it. A new telemetry generation, or a change of the
    // audible comparison slot, empties the history first.
    void pollTelemetry();
    // Merges one telemetry snapshot into the waveform history and repaints.
    void setDistortionTelemetrySnapshot(const dsp::DistortionTelemetrySnapshot& snapshot);
    const WaveformHistory& getHistory() const noexcept { return history; }
    void clearHistory();

    // The compressor's measured gain reduction in dB (a positive number);
    // anything negative or not finite is stored as 0.
    void setMeasuredGainReductionDb(float value);

    // Queries of the live settings, for painting and for the editor.
    double responseMagnitudeDb(double hz) const;
    double compressorOutputLevelDb(double inputDb) const;
    float measuredGainReductionDb() const;
    bool distortionEnabled() const;
    juce::String scopeText() const;

    // The console look's screen: a rectangle whose left edge leans in towards
    // the bottom, with rounded corners.
    static juce::Path responseDisplayShape(juce::Rectangle<float> bounds);
    // The artwork look's glass, stretched over the given rectangle.
    static juce::Path glassShape(juce::Rectangle<float> bounds);
    // A waveform column's colour: cyan while the residue is inaudible (or
    // unmeasured), through violet and amber to orange as it grows to -20 dB.
    static juce::Colour waveformColumnColour(const dsp::DistortionTelemetrySnapshot::Entry& entry);

    void paint(juce::Graphics& g) override;

private:
    void parameterChanged(const juce::String& parameterId, float newValue) override;
    void handleAsyncUpdate() override;

    // The host value of a parameter in its own unit; a parameter the tree
    // does not have reads as 0.
    float rawValue(const char* parameterId) const;

    // The glass as an alpha mask at the drawing's pixel scale, made again only
    // when the size or scale changes: clipping to and filling the curved
    // path itself would build its edge table at every repaint.
    const juce::Image& glassMaskAt(juce::Rectangle<float> frame, float scale);
    juce::Rectangle<float> frameBounds() const;
    juce::Rectangle<float> plotArea(juce::Rectangle<float> frame) const;
    void paintFilterEqResponse(juce::Graphics& g, juce::Rectangle<float> plot) const;
    void paintCompressorCurve(juce::Graphics& g, juce::Rectangle<float> plot) const;
    void paintDistortionWaveform(juce::Graphics& g, juce::Rectangle<float> plot) const;

    PluginProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    bool artworkMode = false;
    DisplayMode displayMode = DisplayMode::FilterEq;
    float gainReductionDb = 0.0f;
    dsp::DistortionTelemetryCursor telemetryCursor;
    WaveformHistory history;
    juce::Image glassMask;
    float glassMaskScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqResponseComponent)
};

} // namespace tvo::plugin
