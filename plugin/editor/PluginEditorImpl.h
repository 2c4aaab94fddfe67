/*
 * Holds the editor's body as one aggregate whose members are public, so the window reaches them
 * directly through its pointer. C++ builds the members top to bottom and destroys them bottom to
 * top. The images and the look-and-feel listed first are therefore built before every component
 * below them and outlive all of them. Two fields hold navigation state: drawerPage picks one of
 * three drawer pages, and moreOpen marks the drawer as open, which the window reports ahead of the
 * display mode. On each visible tick the window polls responseDisplay and comparisonPanel and runs
 * the status and footer updates through this struct.
 */
#pragma once

// The body of the editor window: every component the editor shows in either
// of its layouts, held by value in construction order, with the commands that
// its clicks run. Composition and commands are in EditorComposition.cpp, the
// two layouts and the drawer in EditorLayout.cpp, the per-tick status in
// EditorStatus.cpp.

#include "plugin/editor/widgets/AdvancedDrawerPanel.h"
#include "plugin/editor/widgets/ArtworkParameterToggle.h"
#include "plugin/editor/widgets/ArtworkPeakMeter.h"
#include "plugin/editor/widgets/ArtworkSelectionButton.h"
#include "plugin/editor/widgets/ChoiceControl.h"
#include "plugin/editor/widgets/ComparisonPanel.h"
#include "plugin/editor/widgets/CompressorReductionMeter.h"
#include "plugin/editor/widgets/ConsolePanel.h"
#include "plugin/editor/EditorPictures.h"
#include "plugin/editor/widgets/EqResponseComponent.h"
#include "plugin/editor/widgets/FooterBlankPanel.h"
#include "plugin/editor/widgets/LinearGainControl.h"
#include "plugin/editor/widgets/ModuleEngageBadge.h"
#include "plugin/editor/Palette.h"
#include "plugin/editor/PluginEditor.h"
#include "plugin/processor/PluginProcessor.h"
#include "plugin/editor/widgets/RotaryControl.h"
#include "plugin/editor/widgets/SignalFlowComponent.h"
#include "plugin/editor/widgets/StageAuditionKnob.h"
#include "plugin/editor/widgets/StageListenPanel.h"
#include "plugin/editor/widgets/StereoOutputMeter.h"
#include "plugin/editor/StripLookAndFeel.h"
#include "plugin/editor/widgets/ToggleControl.h"

#include <array>

namespace tvo::plugin
{

// Owned by PluginEditor through a unique_ptr and created before the window sets its size.
struct PluginEditor::Impl
{
    using DisplayMode = EqResponseComponent::DisplayMode;

    // Takes the window it builds into, the processor it serves, and the pictures whose interface
    // artwork decides between the artwork and the console layout.
    Impl(PluginEditor& editor, PluginProcessor& processor, const EditorPictures& pictures);

    // Commands.
    void enableParameter(const char* parameterId);
    void toggleParameter(const char* parameterId);
    void updateFineMode();
    void showDisplayMode(DisplayMode mode);
    // The processor's current tap is what the window's selectedAudition reports, converted to an
    // int.
    void toggleAudition(dsp::AuditionTap tap);
    void selectMidBand(bool lowMid);

    // Layout and navigation.
    void activateReferenceLayout(PluginEditor& editor);
    // The window passes its local bounds here on every resize, so their origin is 0, 0.
    void resized(juce::Rectangle<int> bounds);
    void resizedReference(juce::Rectangle<int> bounds);
    void resizedConsole(juce::Rectangle<int> bounds);
    void updateDrawerPageVisibility();
    void updateAdvancedEqVisibility();
    void updateRouteStatus();

    // Refresh.
    void updateStatus();
    // Runs once per visible timer tick, after the telemetry poll and the comparison panel update.
    // updateStatus runs earlier in the same tick.
    void updateFooterSelection();

    juce::AudioProcessorValueTreeState& tree() const noexcept;
    // The raw value of a parameter is at least 0.5; false for an unknown one.
    bool isOn(const char* parameterId) const;
    // The components of each drawer page, in the order they are stacked.
    std::array<juce::Component*, 21> advancedEqPage() noexcept;
    // The array sizes fix how many components each page function returns. Adding or removing a
    // control on a page means changing the size here as well.
    std::array<juce::Component*, 24> dynamicsPage() noexcept;
    std::array<juce::Component*, 9> outputRoutingPage() noexcept;
    // Three entries, one per page button and per value of drawerPage.
    std::array<juce::Button*, 3> drawerPageButtons() noexcept;

    // Shared parts
    PluginProcessor& processor;
    // An invalid image here makes the window paint the console background. The window reports this
    // image's validity as referenceArtworkLoaded.
    juce::Image referenceArtwork;
    juce::Image logoImage;
    // Declared before every component, so it is built before any of them and destroyed after them.
    // The window sets it as its look-and-feel and detaches it before the body is destroyed.
    StripLookAndFeel lookAndFeel;

    // Header
    juce::Label titleLabel;
    juce::Label slashLabel;
    juce::Label subtitleLabel;
    juce::ImageComponent logo;
    juce::ComboBox presetSelector;
    juce::Label statusLabel;
    SignalFlowComponent signalFlow;
    // Updated on each tick with the processor's comparison view state.
    ComparisonPanel comparisonPanel;

    // Global controls
    ChoiceControl quality;
    ToggleControl bypass;

    // Section panels of the console layout
    ConsolePanel inputColourSection;
    ConsolePanel highPassSection;
    ConsolePanel lowPassSection;
    ConsolePanel outputSection;
    ConsolePanel lowBandSection;
    ConsolePanel lowMidBandSection;
    ConsolePanel highMidBandSection;
    ConsolePanel highBandSection;

    // Main knobs and the compressor window's readouts
    RotaryControl inputTrim;
    RotaryControl drive;
    RotaryControl amount;
    RotaryControl lowCut;
    RotaryControl threshold;
    RotaryControl makeup;
    juce::Label thresholdTitle;
    juce::Label thresholdValue;
    juce::Label makeupValue;
    juce::Label thresholdMin;
    juce::Label thresholdMax;
    juce::Label makeupMin;
    juce::Label makeupMax;
    juce::Label makeupMid;
    CompressorReductionMeter gainReductionMeter;

    // Input, filter and equaliser controls
    ToggleControl polarity;
    ToggleControl warmInput;
    ChoiceControl inputModel;
    ChoiceControl inputEmphasis;
    ToggleControl highPassEnabled;
    RotaryControl highPassFrequency;
    ChoiceControl highPassSlope;
    ToggleControl lowPassEnabled;
    RotaryControl lowPassFrequency;
    ChoiceControl lowPassSlope;
    ToggleControl eqEnabled;
    ChoiceControl eqMode;
    juce::TextButton fineMode;
    RotaryControl lowFrequency;
    RotaryControl lowGain;
    RotaryControl lowQ;
    RotaryControl lowShelfSlope;
    ChoiceControl lowShape;
    RotaryControl lowMidFrequency;
    RotaryControl lowMidGain;
    RotaryControl lowMidQ;
    RotaryControl lowMidMainFrequency;
    RotaryControl lowMidMainGain;
    juce::TextButton midSelectLow;
    juce::TextButton midSelectHigh;
    RotaryControl highMidFrequency;
    RotaryControl highMidGain;
    RotaryControl highMidQ;
    RotaryControl highFrequency;
    RotaryControl highGain;
    RotaryControl highQ;
    RotaryControl highShelfSlope;
    ChoiceControl highShape;

    // Meters and output controls
    ArtworkPeakMeter inputMeter;
    ArtworkPeakMeter outputMeter;
    StereoOutputMeter stereoMeter;
    LinearGainControl outputFader;
    RotaryControl outputGain;
    RotaryControl calibration;
    ToggleControl outputColourEnabled;
    ChoiceControl outputColourModel;
    RotaryControl outputColourDrive;
    RotaryControl outputColourAmount;
    ChoiceControl outputColourEmphasis;
    RotaryControl width;
    RotaryControl balance;
    ToggleControl mute;
    ChoiceControl gatePosition;

    // Dynamics controls, in the order of the drawer's grid
    ToggleControl compEnable;
    RotaryControl compThreshold;
    RotaryControl compRatio;
    RotaryControl compKnee;
    RotaryControl compAttack;
    RotaryControl compRelease;
    RotaryControl compMakeup;
    RotaryControl compMix;
    ChoiceControl compDetector;
    ChoiceControl compReleaseMode;
    RotaryControl compStereoLink;
    ChoiceControl compSidechain;
    ToggleControl compSidechainHighPass;
    RotaryControl compSidechainHighPassHz;
    ToggleControl gateEnable;
    ChoiceControl gateMode;
    RotaryControl gateThreshold;
    RotaryControl gateHysteresis;
    RotaryControl gateAttack;
    RotaryControl gateHold;
    RotaryControl gateRelease;
    RotaryControl gateRange;
    RotaryControl gateRatio;
    ChoiceControl gateSidechain;

    // Output-section readouts and the response display
    juce::Label internalRateLabel;
    juce::Label latencyLabel;
    // Its pollTelemetry runs first in each tick. Its display mode is what the window turns into
    // the footer target (1 compressor, 2 equaliser, 3 anything else) and into the module index.
    EqResponseComponent responseDisplay;

    // Footer
    ArtworkSelectionButton compressorTarget;
    ArtworkSelectionButton equalizerTarget;
    ArtworkSelectionButton distortionTarget;
    ModuleEngageBadge compressorBadge;
    ModuleEngageBadge equalizerBadge;
    ModuleEngageBadge distortionBadge;
    StageListenPanel listenPanel;
    StageAuditionKnob listenAfterCompressor;
    StageAuditionKnob listenAfterEqualizer;
    StageAuditionKnob listenAfterDistortion;
    ArtworkSelectionButton eqModule;
    ArtworkSelectionButton compressorModule;
    ArtworkSelectionButton moreModule;
    FooterBlankPanel footerPicture;
    ArtworkParameterToggle phaseInvert;

    // Drawer
    AdvancedDrawerPanel drawer;
    juce::TextButton pageAdvancedEq;
    juce::TextButton pageDynamics;
    juce::TextButton pageOutputRouting;
    juce::Label gateRouteStatus;
    int drawerPage = 0; // 0 advanced EQ, 1 dynamics, 2 output and routing
    // Takes precedence in selectedModule: while it is true, the window reports 2 whatever the
    // display mode is.
    bool moreOpen = false; // the drawer is open
};

} // namespace tvo::plugin
