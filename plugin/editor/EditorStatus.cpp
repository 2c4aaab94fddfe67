// What each refresh tick brings from the processor into the editor: program,
// readouts, meters, and the footer's mirror of display mode, module
// switches, listen point and drawer.

#include "plugin/editor/PluginEditorImpl.h"

#include "plugin/editor/ValueFormat.h"

namespace tvo::plugin
{

void PluginEditor::Impl::updateStatus()
{
    // Follows the host's program without sending a change back.
    const int program = processor.getCurrentProgram() + 1;
    if (presetSelector.getSelectedId() != program)
        presetSelector.setSelectedId(program, juce::dontSendNotification);

    updateRouteStatus();

    thresholdValue.setText(threshold.slider.getTextFromValue(threshold.slider.getValue()), juce::dontSendNotification);
    makeupValue.setText(makeup.slider.getTextFromValue(makeup.slider.getValue()), juce::dontSendNotification);

    const float reduction = processor.consumeGainReductionDb();
    const bool compressorOn = isOn("comp.enabled");
    gainReductionMeter.setReading(reduction, compressorOn);
    responseDisplay.setMeasuredGainReductionDb(compressorOn ? reduction : 0.0f);

    const auto rate = formatFrequency(processor.currentInternalSampleRate());
    const auto latency = juce::String(processor.getLatencySamples());
    statusLabel.setText("COMMON RATE  " + rate + "   |   " + latency + " SAMPLES", juce::dontSendNotification);
    internalRateLabel.setText("INTERNAL  " + rate, juce::dontSendNotification);
    latencyLabel.setText("LATENCY  " + latency + " samples", juce::dontSendNotification);

    // Each meter takes its peaks from the processor; in the console layout
    // only the output is shown, and the input peaks stay gathered there.
    if (referenceArtwork.isValid())
    {
        const float input0 = processor.consumeInputPeak(0);
        const float input1 = processor.consumeInputPeak(1);
        inputMeter.refresh(input0, input1);
        const float output0 = processor.consumeOutputPeak(0);
        const float output1 = processor.consumeOutputPeak(1);
        outputMeter.refresh(output0, output1);
    }
    else
    {
        const float left = processor.consumeOutputPeak(0);
        const float right = processor.consumeOutputPeak(1);
        stereoMeter.refresh(left, right);
    }
}

void PluginEditor::Impl::updateFooterSelection()
{
    const auto mode = responseDisplay.getDisplayMode();
    const auto tap = processor.auditionTap();

    compressorTarget.setSelected(mode == DisplayMode::Compressor);
    equalizerTarget.setSelected(mode == DisplayMode::FilterEq);
    distortionTarget.setSelected(mode == DisplayMode::Distortion);
    compressorBadge.setEngaged(isOn("comp.enabled"));
    equalizerBadge.setEngaged(isOn("eq.enabled"));
    distortionBadge.setEngaged(isOn("colour.input.enabled"));
    listenAfterCompressor.setActive(tap == dsp::AuditionTap::afterCompressor);
    listenAfterEqualizer.setActive(tap == dsp::AuditionTap::afterEqualiser);
    listenAfterDistortion.setActive(tap == dsp::AuditionTap::afterInputColour);
    eqModule.setSelected(mode == DisplayMode::FilterEq);
    compressorModule.setSelected(mode == DisplayMode::Compressor);
    moreModule.setSelected(moreOpen);

    drawer.setVisible(moreOpen);
    updateDrawerPageVisibility();
    updateAdvancedEqVisibility();
}

} // namespace tvo::plugin
