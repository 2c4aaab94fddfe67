/*
 * Drives the plugin editor through its test fixtures by setting parameters or host programs and
 * feeding audio blocks to the processor. It then shows the window on the desktop and pumps the
 * message loop so the editor's timer runs, and reads back widgets found by component ID or by
 * type. Readouts change only on those ticks, so every expectation about a label, meter or selector
 * comes after runMessageLoop. Tests that call prepareToPlay call releaseResources at their end.
 * The snapshot tests write PNG files and fail early if the editor is not at its default size.
 */
#include "tests/plugin/editor/EditorFixture.h"

#include "plugin/editor/widgets/ArtworkPeakMeter.h"
#include "plugin/editor/widgets/ArtworkSelectionButton.h"
#include "plugin/editor/widgets/CompressorReductionMeter.h"
#include "plugin/editor/widgets/ModuleEngageBadge.h"
#include "plugin/editor/widgets/StageAuditionKnob.h"
#include "plugin/editor/ValueFormat.h"

#include <cmath>

namespace tvo::plugin
{
namespace
{
using test::allOf;
using test::byId;
using test::ConsoleEditorTest;
using test::EditorTest;
using test::runMessageLoop;

// The ratio is about 1.777: the default width 1504 gives 1504 / 1.777 ≈ 846.5, matching the
// expected height 847, and the maximum width 2000 gives about 1125.6, hence 1126.
constexpr double artworkAspect = 1672.0 / 941.0;
// A few timer periods of the 30 Hz refresh.
constexpr int fewTicksMs = 200;

// The label whose text starts so (the status readouts carry no identifier).
juce::Label& labelStartingWith(juce::Component& root, const juce::String& prefix)
{
    // Returns the first match in the order allOf yields, so two labels sharing a prefix would
    // resolve to whichever comes first. Throwing makes a missing label fail the test with the
    // prefix in the message.
    for (auto* label : allOf<juce::Label>(root))
        if (label->getText().startsWith(prefix))
            return *label;
    throw std::runtime_error("no label starting with " + prefix.toStdString());
}

TEST_F(EditorTest, WindowOpensAtItsDefaultSizeAndKeepsTheArtworkAspect)
{
    EXPECT_EQ(editor->getWidth(), 1504);
    EXPECT_EQ(editor->getHeight(), 847);
    EXPECT_TRUE(editor->isOpaque());
    EXPECT_TRUE(editor->isResizable());
    EXPECT_TRUE(allOf<juce::ResizableCornerComponent>(*editor).empty());
    EXPECT_DOUBLE_EQ(editor->referenceAspectRatio(), artworkAspect);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // Both corners sit on the aspect line to within a pixel: 1244 / 1.777 ≈ 700.1 and 2000 / 1.777
    // ≈ 1125.6.
    EXPECT_EQ(constrainer->getMinimumWidth(), 1244);
    EXPECT_EQ(constrainer->getMinimumHeight(), 700);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1126);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), artworkAspect);

    // Whatever the host asks for, the window stays within its limits and, to
    // the pixel the constrainer rounds to, on the artwork's proportions.
    const juce::Rectangle<int> requests[] { { 0, 0, 1000, 600 },  { 0, 0, 3000, 1500 }, { 0, 0, 1800, 900 },
                                            { 0, 0, 1300, 1000 }, { 0, 0, 1672, 941 },  { 0, 0, 1700, 700 } };
    // The screen limits are far larger than any request, so only the constrainer's own minimum,
    // maximum and aspect shape the result.
    const juce::Rectangle<int> limits { 0, 0, 10000, 10000 };
    for (const auto& request : requests)
    {
        auto bounds = request;
        // The flags say the top and left edges are fixed and the bottom and right are being
        // dragged, so the constrainer moves only those two edges to fit.
        constrainer->checkBounds(bounds, editor->getBounds(), limits, false, false, true, true);
        SCOPED_TRACE(request.toString() + " -> " + bounds.toString());
        EXPECT_GE(bounds.getWidth(), 1244);
        EXPECT_LE(bounds.getWidth(), 2000);
        EXPECT_GE(bounds.getHeight(), 700);
        EXPECT_LE(bounds.getHeight(), 1126);
        // One pixel of tolerance covers rounding to whole pixels. The 1672 x 941 request already
        // lies on the ratio, and 1700 x 700 must grow in height or shrink in width to reach it.
        EXPECT_NEAR(bounds.getHeight(), bounds.getWidth() / artworkAspect, 1.0);
    }
}

TEST_F(EditorTest, StartsOnTheEqualiserWithTheDrawerClosed)
{
    processor.prepareToPlay(48000.0, 512); // unprepared, the comparison is unavailable
    showOnDesktop();
    // Selections, badges and labels are read only after a few timer ticks, since the editor
    // refreshes them on its timer.
    runMessageLoop(fewTicksMs);

    EXPECT_EQ(editor->selectedTarget(), 2);
    EXPECT_EQ(editor->selectedModule(), 0);
    EXPECT_EQ(editor->selectedAudition(), 0);
    EXPECT_TRUE(byId<ArtworkSelectionButton>(*editor, "footer-target-2").isSelected());
    EXPECT_TRUE(byId<ArtworkSelectionButton>(*editor, "footer-module-eq").isSelected());
    EXPECT_FALSE(byId<ArtworkSelectionButton>(*editor, "footer-module-more").isSelected());
    // Defaults: compressor and input colour off, equaliser on.
    EXPECT_FALSE(byId<ModuleEngageBadge>(*editor, "compressor-engage").isEngaged());
    EXPECT_TRUE(byId<ModuleEngageBadge>(*editor, "module-engage-2").isEngaged());
    EXPECT_FALSE(byId<ModuleEngageBadge>(*editor, "module-engage-3").isEngaged());
    EXPECT_FALSE(byId<StageAuditionKnob>(*editor, "footer-listen-1").isActive());
    EXPECT_TRUE(find("eq-low-mid-main-gain").isVisible());
    EXPECT_FALSE(find("eq-pmid-gain").isVisible());
    EXPECT_FALSE(find("advanced-drawer").isVisible());
    EXPECT_EQ(byId<juce::Label>(*editor, "compare-status").getText(), "COMPARE OFF");
    EXPECT_EQ(byId<juce::Label>(*editor, "gate-route-status").getText(), "GATE ROUTE: POST DYNAMICS");
    EXPECT_EQ(byId<juce::Label>(*editor, "compressor-threshold-value").getText(), "-18.0 dBFS");
    EXPECT_EQ(byId<juce::Label>(*editor, "compressor-makeup-value").getText(), "0.0 dB");

    auto& reduction = byId<CompressorReductionMeter>(*editor, "compressor-gain-reduction");
    EXPECT_EQ(reduction.getDescription(), "Compressor disabled, no applied reduction");
    EXPECT_EQ(static_cast<double>(reduction.getProperties()["measured-gain-reduction-db"]), 0.0);
    // Pairs with the prepareToPlay at the top of the test.
    processor.releaseResources();
}

TEST_F(EditorTest, CompressorValueLabelsFollowTheKnobsAtTheNextTick)
{
    showOnDesktop();
    // Values go in through the parameter side rather than the knobs. The labels follow only after
    // ticks have run.
    setFromHost("comp.threshold_dbfs", -32.5f);
    setFromHost("comp.makeup_db", 4.0f);
    runMessageLoop(fewTicksMs);
    EXPECT_EQ(byId<juce::Label>(*editor, "compressor-threshold-value").getText(), "-32.5 dBFS");
    // Positive makeup gets an explicit plus sign, while the threshold shows only its minus: -32.5
    // becomes "-32.5 dBFS" and 4 becomes "+4.0 dB".
    EXPECT_EQ(byId<juce::Label>(*editor, "compressor-makeup-value").getText(), "+4.0 dB");
}

// The common rate is the host rate times 4 (Standard) or 8 (High) at 48 kHz.
TEST_F(EditorTest, StatusTextsShowCommonRateAndLatency)
{
    struct Case
    {
        // Each case pairs a global.quality value with its expected rate text: 0 gives 48 kHz x 4 =
        // 192 kHz, and 1 gives 48 kHz x 8 = 384 kHz.
        float quality;
        const char* rate;
    };
    for (const auto& [quality, rate] : { Case { 0.0f, "192.0 kHz" }, Case { 1.0f, "384.0 kHz" } })
    {
        SCOPED_TRACE(rate);
        setFromHost("global.quality", quality);
        // Quality is set before preparing, and the processor is prepared afresh on each pass.
        processor.prepareToPlay(48000.0, 512);
        // The window is created only on the first pass. The second case reuses the shown editor,
        // so its labels must change on ticks after re-preparing, not only at construction.
        if (window == nullptr)
            showOnDesktop();
        runMessageLoop(fewTicksMs);

        // Latency is taken from the processor rather than written into the test, so the check
        // holds for whatever each quality reports. It appears in two labels with different wording
        // ("SAMPLES" and "samples").
        const juce::String latency(processor.getLatencySamples());
        EXPECT_EQ(labelStartingWith(*editor, "COMMON RATE").getText(),
                  "COMMON RATE  " + juce::String(rate) + "   |   " + latency + " SAMPLES");
        EXPECT_EQ(labelStartingWith(*editor, "INTERNAL").getText(), "INTERNAL  " + juce::String(rate));
        EXPECT_EQ(labelStartingWith(*editor, "LATENCY").getText(), "LATENCY  " + latency + " samples");
        processor.releaseResources();
    }
}

TEST_F(EditorTest, PresetSelectorFollowsTheHostsProgramWithoutSendingItBack)
{
    ASSERT_GE(processor.getNumPrograms(), 6);
    showOnDesktop();
    auto& presets = byId<juce::ComboBox>(*editor, "factory-preset-selector");
    int commands = 0;
    // The existing handler is kept and wrapped, so selection still behaves as before while each
    // notification is counted.
    const auto command = presets.onChange;
    presets.onChange = [&commands, command] {
        ++commands;
        command();
    };

    processor.setCurrentProgram(5);
    runMessageLoop(fewTicksMs);
    // Program index 5 shows as item ID 6 because combo box IDs start at 1, with 0 meaning nothing
    // is selected.
    EXPECT_EQ(presets.getSelectedId(), 6);
    // No notification fired, so the editor changed the selection silently. The program staying at
    // 5 confirms nothing was sent back to the host.
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(processor.getCurrentProgram(), 5);
}

// Peaks gathered while the window is hidden wait in the processor; the first
// visible tick takes them.
TEST_F(EditorTest, MetersTakePeaksOnlyWhileTheWindowShows)
{
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> loud(2, 256);
    loud.clear();
    // Channel 0 peaks at 0.5 (sample 10) and channel 1 at 0.25 (sample 20); every other sample is
    // zero.
    loud.setSample(0, 10, 0.5f);
    loud.setSample(1, 20, 0.25f);
    juce::MidiBuffer midi;
    processor.processBlock(loud, midi);

    // The editor exists but has not been added to the desktop, so its ticks leave both meters at
    // 0.
    runMessageLoop(fewTicksMs); // not on the desktop: not showing
    auto meters = allOf<ArtworkPeakMeter>(*editor);
    ASSERT_EQ(meters.size(), 2u);
    for (const auto* meter : meters)
        EXPECT_EQ(meter->getLevel(), 0.0f);

    showOnDesktop();
    runMessageLoop(fewTicksMs);
    // The test does not rely on the order allOf returns the meters in; it asks each meter whether
    // it is the input one.
    const auto* input = meters[0]->isInputMeter() ? meters[0] : meters[1];
    EXPECT_GT(input->getLevel(), 0.0f);
    // Only bounds are checked: the level is above zero and no higher than the 0.5 input peak.
    EXPECT_LE(input->getLevel(), 0.5f);
    EXPECT_EQ(processor.consumeInputPeak(0), 0.0f); // already taken by the editor
    processor.releaseResources();
}

void savePicture(juce::Component& editor, const juce::String& name)
{
    // The snapshot covers the editor's own bounds. The size asserts keep a picture of the wrong
    // size from being written.
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
    ASSERT_EQ(image.getWidth(), 1504);
    ASSERT_EQ(image.getHeight(), 847);

    const auto file = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile(name);
    // Deleted first because JUCE's FileOutputStream appends to an existing file rather than
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    juce::PNGImageFormat png;
    // An ASSERT failing inside this void helper returns from the helper only; the calling test
    // continues.
    ASSERT_TRUE(png.writeImageToStream(image, stream));
}

// Pictures of the whole editor at its default size, for the README and for
// looking at: they land beside the test binary.
TEST_F(EditorTest, SnapshotOfTheWholeEditor)
{
    // Prepared and playing a -12 dBFS sine, as in a host.
    processor.prepareToPlay(48000.0, 512);
    // Twenty blocks of 512 samples at 48 kHz make about 0.21 s of audio. Amplitude 0.25 is
    // 20·log10(0.25) ≈ -12 dBFS.
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        // The phase uses the running index i * 512 + n, so the 1 kHz sine continues smoothly from
        // block to block.
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < block.getNumSamples(); ++n)
                block.setSample(channel, n,
                                0.25f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                    * (i * 512 + n) / 48000.0)));
        processor.processBlock(block, midi);
    }
    showOnDesktop();
    runMessageLoop(fewTicksMs);
    savePicture(*editor, "editor-1504x847.png");
    processor.releaseResources();
}

TEST_F(ConsoleEditorTest, SnapshotOfTheConsoleLayout)
{
    // This test has no audio or desktop step: it snapshots the console editor as the fixture
    // builds it, and savePicture still requires 1504 x 847.
    savePicture(editor, "editor-console-1504x847.png");
}

} // namespace
} // namespace tvo::plugin
