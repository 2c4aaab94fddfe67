// What the editor is made of: every component with its binding, caption,
// identifier and accessible texts, and the commands its clicks run.

#include "plugin/editor/PluginEditorImpl.h"

#include "plugin/editor/ArtworkGeometry.h"
#include "plugin/editor/ArtworkMapping.h"
#include "plugin/editor/Fonts.h"
#include "state/ParameterTable.h"

namespace tvo::plugin
{
namespace
{
// A parameter identifier, checked against the parameter table while compiling.
consteval const char* parameter(const char* id)
{
    // Because the function is consteval, every call must finish as a constant expression, so the
    // index lookup is run by the compiler; the index itself is not needed, and the cast to void
    // discards it.
    static_cast<void>(state::parameterIndex(id));
    return id;
}

// The colour of the compressor window's printed captions and scale.
const juce::Colour compressorPlate { 195, 200, 205 };

// JUCE reads drag sensitivity as the pixels of drag that cover a slider's whole range;
// updateFineMode applies these values to the gain knobs. Over a 36 dB span (the +/-18 dB named in
// its tooltip), 260 px gives about 0.14 dB per pixel and 900 px about 0.04 dB, roughly 3.5 times
// finer.
constexpr int normalDragSensitivity = 260;
constexpr int fineDragSensitivity = 900;

// Sets a label's text without notifying listeners, along with its colour, font and alignment, and
// removes it from accessibility because it only decorates. The style defaults to bold; the title
// passes bold with italic.
void setUpDecorativeLabel(juce::Label& label, const juce::String& text, juce::Colour colour, float fontHeight,
                          juce::Justification justification, int fontStyle = juce::Font::bold)
{
    label.setText(text, juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, colour);
    label.setFont(makeFont(fontHeight, fontStyle));
    label.setJustificationType(justification);
    label.setAccessible(false);
}

// Labels printed over the compressor window pass mouse clicks through to whatever lies beneath
// them. When scale is true (the scale numbers), the label's border is set to zero so its 10 px
// text can use the label's whole bounds; the other labels keep their default border.
void setUpCompressorLabel(juce::Label& label, const juce::String& componentId, const juce::String& text,
                          float fontHeight, juce::Colour textColour, juce::Colour background, bool scale)
{
    label.setComponentID(componentId);
    label.setText(text, juce::dontSendNotification);
    label.setFont(makeFont(fontHeight, juce::Font::bold));
    label.setJustificationType(juce::Justification::centred);
    label.setColour(juce::Label::textColourId, textColour);
    label.setColour(juce::Label::backgroundColourId, background);
    label.setInterceptsMouseClicks(false, false);
    if (scale)
        label.setBorderSize(juce::BorderSize<int>(0));
}

// The outer control always gets controlId. The inner slider's identifier changes only when
// sliderId is non-empty, so the default empty string leaves the slider's own identifier in place.
void setIds(RotaryControl& control, const juce::String& controlId, const juce::String& sliderId = {})
{
    control.setComponentID(controlId);
    if (sliderId.isNotEmpty())
        control.slider.setComponentID(sliderId);
}

// The title and description are the texts that accessibility clients read for the component; the
// identifier is set here as well.
void describe(juce::Component& component, const juce::String& componentId, const juce::String& title,
              const juce::String& description)
{
    component.setComponentID(componentId);
    component.setTitle(title);
    component.setDescription(description);
}

// Clicks do not toggle these buttons, so the on colour appears only when code sets their toggle
// state. Their onClick handlers, installed in the constructor, only record the page and refresh
// the drawer.
void setUpDrawerPageButton(juce::TextButton& button, const juce::String& text, const juce::String& componentId,
                           const juce::String& title, const juce::String& description)
{
    button.setButtonText(text);
    describe(button, componentId, title, description);
    button.setClickingTogglesState(false);
    button.setColour(juce::TextButton::buttonColourId, chassisBlack.brighter(0.1f));
    button.setColour(juce::TextButton::buttonOnColourId, systemCyan.withAlpha(0.8f));
    button.setWantsKeyboardFocus(true);
}

// Clicks do not toggle these buttons; selectMidBand sets both toggle states so that exactly one
// reads as on. When on, a button shows black text on its band's accent colour; when off, it shows
// a darker accent on near-black.
void setUpMidBandButton(juce::TextButton& button, const juce::String& text, const juce::String& componentId,
                        const juce::String& title, const juce::String& description, juce::Colour accent)
{
    button.setButtonText(text);
    describe(button, componentId, title, description);
    button.setClickingTogglesState(false);
    button.setWantsKeyboardFocus(true);
    button.setColour(juce::TextButton::buttonColourId, chassisBlack.withAlpha(0.96f));
    button.setColour(juce::TextButton::buttonOnColourId, accent);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    button.setColour(juce::TextButton::textColourOffId, accent.darker(0.18f));
}

// The base style for every footer key: outline only, with no fill, inset 3 px, and 6 px corners.
// The numbered, captioned and framed variants copy it and change a single field.
ArtworkSelectionButton::Style footerKeyStyle()
{
    ArtworkSelectionButton::Style style;
    style.cornerRadius = 6.0f;
    style.noFill = true;
    style.inset = 3.0f;
    return style;
}

// The same outline key with a number; the three footer targets use 1, 2 and 3.
ArtworkSelectionButton::Style numberedKeyStyle(int number)
{
    auto style = footerKeyStyle();
    style.number = number;
    return style;
}

// The same outline key with a caption that is drawn at all times, not only in some state.
ArtworkSelectionButton::Style captionedKeyStyle(const juce::String& caption)
{
    auto style = footerKeyStyle();
    style.caption = caption;
    style.alwaysShowCaption = true;
    return style;
}
} // namespace

// Members are initialised in declaration order, so processor has to be declared before every
// member whose initialiser calls tree(). Several controls bind the same parameter, so they move
// together: lowCut and highPassFrequency, threshold and compThreshold, makeup and compMakeup,
// lowMidFrequency and lowMidMainFrequency, lowMidGain and lowMidMainGain, outputFader and
// outputGain, and polarity and phaseInvert.
PluginEditor::Impl::Impl(PluginEditor& editor, PluginProcessor& processorToUse, const EditorPictures& pictures)
    : processor(processorToUse),
      signalFlow(tree()),
      comparisonPanel(processor),
      quality(tree(), parameter("global.quality"), "Quality", systemCyan, {}),
      bypass(tree(), parameter("global.bypass"), "Bypass", systemCyan, {}),
      inputColourSection("Input Colour", systemCyan, "input-colour-section"),
      highPassSection("High Pass", systemCyan, "high-pass-section"),
      lowPassSection("Low Pass", systemCyan, "low-pass-section"),
      outputSection("Output", systemCyan, "output-section"),
      lowBandSection("Low", lowAmber, "low-band-section"),
      lowMidBandSection("Low Mid", lowMidGreen, "low-mid-band-section"),
      highMidBandSection("High Mid", highMidCyan, "high-mid-band-section"),
      highBandSection("High", highViolet, "high-band-section"),
      inputTrim(tree(), parameter("input.trim_db"), "Input Trim", systemCyan, ValueFormat::SignedDb),
      drive(tree(), parameter("colour.input.drive_db"), "Drive", systemCyan, ValueFormat::SignedDb),
      amount(tree(), parameter("colour.input.amount"), "Amount", systemCyan, ValueFormat::Percent),
      lowCut(tree(), parameter("filter.hp.frequency_hz"), "Low Cut", systemCyan, ValueFormat::Frequency),
      threshold(tree(), parameter("comp.threshold_dbfs"), "Threshold", highViolet, ValueFormat::Dbfs),
      makeup(tree(), parameter("comp.makeup_db"), "Makeup", highViolet, ValueFormat::SignedDb),
      polarity(tree(), parameter("input.polarity"), "Polarity", systemCyan, {}),
      warmInput(tree(), parameter("colour.input.enabled"), "Warm Input", systemCyan, {}),
      inputModel(tree(), parameter("colour.input.model"), "Model", systemCyan, {}),
      inputEmphasis(tree(), parameter("colour.input.emphasis"), "Emphasis", systemCyan, {}),
      highPassEnabled(tree(), parameter("filter.hp.enabled"), "High Pass", systemCyan, {}),
      highPassFrequency(tree(), parameter("filter.hp.frequency_hz"), "Frequency", systemCyan, ValueFormat::Frequency),
      highPassSlope(tree(), parameter("filter.hp.slope"), "Slope", systemCyan, {}),
      lowPassEnabled(tree(), parameter("filter.lp.enabled"), "Low Pass", systemCyan, {}),
      lowPassFrequency(tree(), parameter("filter.lp.frequency_hz"), "Frequency", systemCyan, ValueFormat::Frequency),
      lowPassSlope(tree(), parameter("filter.lp.slope"), "Slope", systemCyan, {}),
      eqEnabled(tree(), parameter("eq.enabled"), "EQ", systemCyan, {}),
      eqMode(tree(), parameter("eq.mode"), "Mode", systemCyan, "eq-mode"),
      lowFrequency(tree(), parameter("eq.low.frequency_hz"), "Frequency", lowAmber, ValueFormat::Frequency),
      lowGain(tree(), parameter("eq.low.gain_db"), "Gain", lowAmber, ValueFormat::GainDb),
      lowQ(tree(), parameter("eq.low.q"), "Low Q", lowAmber, ValueFormat::QFactor),
      lowShelfSlope(tree(), parameter("eq.low.shelf_slope"), "Low Shelf Shape", lowAmber, ValueFormat::ShelfSlope),
      lowShape(tree(), parameter("eq.low.shape"), "Low Shape", lowAmber, {}),
      lowMidFrequency(tree(), parameter("eq.low_mid.frequency_hz"), "Frequency", lowMidGreen, ValueFormat::Frequency),
      lowMidGain(tree(), parameter("eq.low_mid.gain_db"), "Gain", lowMidGreen, ValueFormat::GainDb),
      lowMidQ(tree(), parameter("eq.low_mid.q"), "Low Mid Q", lowMidGreen, ValueFormat::QFactor),
      lowMidMainFrequency(tree(), parameter("eq.low_mid.frequency_hz"), "Low Mid Frequency", lowMidGreen,
                          ValueFormat::Frequency),
      lowMidMainGain(tree(), parameter("eq.low_mid.gain_db"), "Low Mid Gain", lowMidGreen, ValueFormat::GainDb),
      highMidFrequency(tree(), parameter("eq.high_mid.frequency_hz"), "Frequency", highMidCyan, ValueFormat::Frequency),
      highMidGain(tree(), parameter("eq.high_mid.gain_db"), "Gain", highMidCyan, ValueFormat::GainDb),
      highMidQ(tree(), parameter("eq.high_mid.q"), "High Mid Q", highMidCyan, ValueFormat::QFactor),
      highFrequency(tree(), parameter("eq.high.frequency_hz"), "Frequency", highViolet, ValueFormat::Frequency),
      highGain(tree(), parameter("eq.high.gain_db"), "Gain", highViolet, ValueFormat::GainDb),
      highQ(tree(), parameter("eq.high.q"), "High Q", highViolet, ValueFormat::QFactor),
      highShelfSlope(tree(), parameter("eq.high.shelf_slope"), "High Shelf Shape", highViolet, ValueFormat::ShelfSlope),
      highShape(tree(), parameter("eq.high.shape"), "High Shape", highViolet, {}),
      inputMeter(true),
      outputMeter(false),
      outputFader(tree(), parameter("output.gain_db"), "Output", systemCyan),
      outputGain(tree(), parameter("output.gain_db"), "Output Gain", systemCyan, ValueFormat::GainDb),
      calibration(tree(), parameter("global.calibration_dbfs"), "Calibration", systemCyan, ValueFormat::SignedDb),
      outputColourEnabled(tree(), parameter("colour.output.enabled"), "Output Colour", systemCyan,
                          "output-colour-enabled"),
      outputColourModel(tree(), parameter("colour.output.model"), "Model", systemCyan, "output-colour-model"),
      outputColourDrive(tree(), parameter("colour.output.drive_db"), "Output Drive", systemCyan, ValueFormat::SignedDb),
      outputColourAmount(tree(), parameter("colour.output.amount"), "Output Amount", systemCyan, ValueFormat::Percent),
      outputColourEmphasis(tree(), parameter("colour.output.emphasis"), "Emphasis", systemCyan,
                           "output-colour-emphasis"),
      width(tree(), parameter("output.width"), "Width", systemCyan, ValueFormat::Percent),
      balance(tree(), parameter("output.balance"), "Balance", systemCyan, ValueFormat::Percent),
      mute(tree(), parameter("output.mute"), "Mute", systemCyan, "output-mute"),
      gatePosition(tree(), parameter("gate.position"), "Gate Position", highViolet, "gate-position"),
      compEnable(tree(), parameter("comp.enabled"), "Comp Enable", highViolet, "dynamics-comp-enable"),
      compThreshold(tree(), parameter("comp.threshold_dbfs"), "Comp Threshold", highViolet, ValueFormat::Dbfs),
      compRatio(tree(), parameter("comp.ratio"), "Comp Ratio", highViolet, ValueFormat::Ratio),
      compKnee(tree(), parameter("comp.knee_db"), "Comp Knee", highViolet, ValueFormat::SignedDb),
      compAttack(tree(), parameter("comp.attack_ms"), "Comp Attack", highViolet, ValueFormat::Milliseconds),
      compRelease(tree(), parameter("comp.release_ms"), "Comp Release", highViolet, ValueFormat::Milliseconds),
      compMakeup(tree(), parameter("comp.makeup_db"), "Comp Makeup", highViolet, ValueFormat::GainDb),
      compMix(tree(), parameter("comp.mix"), "Comp Mix", highViolet, ValueFormat::Percent),
      compDetector(tree(), parameter("comp.detector"), "Detector", highViolet, "dynamics-comp-detector"),
      compReleaseMode(tree(), parameter("comp.release_mode"), "Release Mode", highViolet,
                      "dynamics-comp-release-mode"),
      compStereoLink(tree(), parameter("comp.stereo_link"), "Stereo Link", highViolet, ValueFormat::Percent),
      compSidechain(tree(), parameter("comp.sc_source"), "Comp Sidechain", highViolet, "dynamics-comp-sc-source"),
      compSidechainHighPass(tree(), parameter("comp.sc_hp_enabled"), "SC High Pass", highViolet,
                            "dynamics-comp-sc-hp-enable"),
      compSidechainHighPassHz(tree(), parameter("comp.sc_hp_hz"), "SC High Pass Hz", highViolet,
                              ValueFormat::Frequency),
      gateEnable(tree(), parameter("gate.enabled"), "Gate Enable", lowMidGreen, "dynamics-gate-enable"),
      gateMode(tree(), parameter("gate.mode"), "Gate Mode", lowMidGreen, "dynamics-gate-mode"),
      gateThreshold(tree(), parameter("gate.threshold_dbfs"), "Gate Threshold", lowMidGreen, ValueFormat::Dbfs),
      gateHysteresis(tree(), parameter("gate.hysteresis_db"), "Hysteresis", lowMidGreen, ValueFormat::SignedDb),
      gateAttack(tree(), parameter("gate.attack_ms"), "Gate Attack", lowMidGreen, ValueFormat::Milliseconds),
      gateHold(tree(), parameter("gate.hold_ms"), "Gate Hold", lowMidGreen, ValueFormat::Milliseconds),
      gateRelease(tree(), parameter("gate.release_ms"), "Gate Release", lowMidGreen, ValueFormat::Milliseconds),
      gateRange(tree(), parameter("gate.range_db"), "Gate Range", lowMidGreen, ValueFormat::SignedDb),
      gateRatio(tree(), parameter("gate.ratio"), "Expand Ratio", lowMidGreen, ValueFormat::Ratio),
      gateSidechain(tree(), parameter("gate.sc_source"), "Gate Sidechain", lowMidGreen, "dynamics-gate-sc-source"),
      responseDisplay(processor),
      compressorTarget("Compressor target", "footer-target-1"),
      equalizerTarget("Equalizer target", "footer-target-2"),
      distortionTarget("Distortion target", "footer-target-3"),
      compressorBadge("Compressor module engage", "compressor-engage"),
      equalizerBadge("Equalizer module engage", "module-engage-2"),
      distortionBadge("Distortion module engage", "module-engage-3"),
      listenAfterCompressor("Listen after compressor", "footer-listen-1", 1),
      listenAfterEqualizer("Listen after equalizer", "footer-listen-2", 2),
      listenAfterDistortion("Listen after distortion", "footer-listen-3", 3),
      eqModule("EQ module", "footer-module-eq"),
      compressorModule("Compressor module", "footer-module-comp"),
      moreModule("More controls", "footer-module-more"),
      footerPicture(pictures.footer),
      phaseInvert(tree(), parameter("input.polarity"), "Phase invert", "phase-invert")
{
    // referenceArtwork is read further down for the badges' zones and for the validity check that
    // decides whether the reference layout is activated.
    referenceArtwork = pictures.interfaceArtwork;
    logoImage = pictures.logo;

    // The logo only shows an image and ignores the mouse, so clicks reach whatever lies beneath
    // it.
    logo.setComponentID("solvarik-logo");
    logo.setTitle("Solvarik");
    logo.setDescription("Solvarik product branding");
    logo.setImage(logoImage, juce::RectanglePlacement::centred);
    logo.setInterceptsMouseClicks(false, false);

    describe(presetSelector, "factory-preset-selector", "Factory preset",
             "Select one of the nine Tarvo's Zuzuz factory starting points");
    presetSelector.setWantsKeyboardFocus(true);
    presetSelector.setColour(juce::ComboBox::backgroundColourId, chassisBlack.withAlpha(0.94f));
    presetSelector.setColour(juce::ComboBox::outlineColourId, systemCyan.withAlpha(0.82f));
    presetSelector.setColour(juce::ComboBox::textColourId, primaryText);
    presetSelector.setColour(juce::ComboBox::arrowColourId, systemCyan);
    // ComboBox item IDs must be non-zero, because 0 means no selection, so each program index is
    // shifted up by one: program 0 is item 1 and program 8 is item 9.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        presetSelector.addItem(processor.getProgramName(i), i + 1);
    // The current program is selected without notification, and onChange is not installed yet, so
    // opening the editor never calls setCurrentProgram.
    presetSelector.setSelectedId(processor.getCurrentProgram() + 1, juce::dontSendNotification);
    // Installed after the list is built, so building it sends no program change.
    presetSelector.onChange = [this] {
        // getSelectedId returns 0 when nothing is selected. The range check rejects that value,
        // and any ID beyond the program count, before converting back to a zero-based index.
        const auto id = presetSelector.getSelectedId();
        if (id >= 1 && id <= processor.getNumPrograms())
            processor.setCurrentProgram(id - 1);
    };

    setUpDecorativeLabel(titleLabel, "Tarvo's Zuzuz", primaryText, 34.0f, juce::Justification::centredLeft,
                         juce::Font::bold | juce::Font::italic);
    setUpDecorativeLabel(slashLabel, "/", systemCyan, 28.0f, juce::Justification::centred);
    setUpDecorativeLabel(subtitleLabel, "CHANNEL STRIP", secondaryText, 11.0f, juce::Justification::centredLeft);
    // The status text starts empty; updateStatus, called at the end of the constructor, fills it
    // in.
    setUpDecorativeLabel(statusLabel, {}, systemCyan, 11.0f, juce::Justification::centredRight);
    // In the console layout the label lies over the preset selector.
    statusLabel.setInterceptsMouseClicks(false, false);

    // The button toggles itself on click, and JUCE changes the toggle state before onClick runs,
    // so updateFineMode reads the new state.
    fineMode.setButtonText("FINE +/-6");
    fineMode.setClickingTogglesState(true);
    fineMode.setColour(juce::TextButton::buttonColourId, chassisBlack.brighter(0.1f));
    fineMode.setColour(juce::TextButton::buttonOnColourId, systemCyan);
    describe(fineMode, "fine-mode", "Fine gain mode", "Increase gain control drag resolution around the current value");
    fineMode.onClick = [this] { updateFineMode(); };

    setUpDrawerPageButton(pageAdvancedEq, "ADVANCED EQ", "drawer-page-advanced-eq", "Advanced EQ page",
                          "Show advanced filter and equalizer controls");
    setUpDrawerPageButton(pageDynamics, "DYNAMICS", "drawer-page-dynamics", "Dynamics page",
                          "Show compressor, detector, sidechain, gate and expander controls");
    setUpDrawerPageButton(pageOutputRouting, "OUTPUT / ROUTING", "drawer-page-output-routing",
                          "Output and routing page", "Show output colour, stereo and gate routing controls");
    // Each lambda captures its own page index by value. The indices follow the order
    // drawerPageButtons returns: 0 for advanced EQ, 1 for dynamics and 2 for output/routing.
    const auto pageButtons = drawerPageButtons();
    for (int page = 0; page < static_cast<int>(pageButtons.size()); ++page)
        pageButtons[static_cast<size_t>(page)]->onClick = [this, page] {
            drawerPage = page;
            updateDrawerPageVisibility();
        };

    // The output/routing page controls get identifiers for both the outer control and its inner
    // slider.
    setIds(outputColourDrive, "output-colour-drive", "output-colour-drive-slider");
    setIds(outputColourAmount, "output-colour-amount", "output-colour-amount-slider");
    setIds(width, "output-width", "output-width-slider");
    setIds(balance, "output-balance", "output-balance-slider");

    // The label is styled here but gets no text here.
    describe(gateRouteStatus, "gate-route-status", "Active gate route", "Current gate position in the signal path");
    gateRouteStatus.setJustificationType(juce::Justification::centred);
    gateRouteStatus.setFont(makeFont(11.5f, juce::Font::bold));
    gateRouteStatus.setColour(juce::Label::textColourId, highViolet.brighter(0.25f));
    gateRouteStatus.setColour(juce::Label::backgroundColourId, chassisBlack.withAlpha(0.74f));
    gateRouteStatus.setColour(juce::Label::outlineColourId, highViolet.withAlpha(0.7f));

    // The dynamics page knobs get identifiers for both the outer control and the slider inside it.
    setIds(compThreshold, "dynamics-comp-threshold", "dynamics-comp-threshold-slider");
    setIds(compRatio, "dynamics-comp-ratio", "dynamics-comp-ratio-slider");
    setIds(compKnee, "dynamics-comp-knee", "dynamics-comp-knee-slider");
    setIds(compAttack, "dynamics-comp-attack", "dynamics-comp-attack-slider");
    setIds(compRelease, "dynamics-comp-release", "dynamics-comp-release-slider");
    setIds(compMakeup, "dynamics-comp-makeup", "dynamics-comp-makeup-slider");
    setIds(compMix, "dynamics-comp-mix", "dynamics-comp-mix-slider");
    setIds(compStereoLink, "dynamics-comp-stereo-link", "dynamics-comp-stereo-link-slider");
    setIds(compSidechainHighPassHz, "dynamics-comp-sc-hp-hz", "dynamics-comp-sc-hp-hz-slider");
    setIds(gateThreshold, "dynamics-gate-threshold", "dynamics-gate-threshold-slider");
    setIds(gateHysteresis, "dynamics-gate-hysteresis", "dynamics-gate-hysteresis-slider");
    setIds(gateAttack, "dynamics-gate-attack", "dynamics-gate-attack-slider");
    setIds(gateHold, "dynamics-gate-hold", "dynamics-gate-hold-slider");
    setIds(gateRelease, "dynamics-gate-release", "dynamics-gate-release-slider");
    setIds(gateRange, "dynamics-gate-range", "dynamics-gate-range-slider");
    setIds(gateRatio, "dynamics-gate-ratio", "dynamics-gate-ratio-slider");
    // The toggles and choices expose their inner button or combo box as a member, and each inner
    // widget gets its own identifier beside the outer one.
    compEnable.button.setComponentID("dynamics-comp-enable-button");
    compSidechainHighPass.button.setComponentID("dynamics-comp-sc-hp-enable-button");
    gateEnable.button.setComponentID("dynamics-gate-enable-button");
    compDetector.comboBox.setComponentID("dynamics-comp-detector-choice");
    compReleaseMode.comboBox.setComponentID("dynamics-comp-release-mode-choice");
    compSidechain.comboBox.setComponentID("dynamics-comp-sc-source-choice");
    gateMode.comboBox.setComponentID("dynamics-gate-mode-choice");
    gateSidechain.comboBox.setComponentID("dynamics-gate-sc-source-choice");

    // EQ knobs given only one identifier keep whatever identifier their inner slider already has.
    setIds(highPassFrequency, "eq-hpf-frequency");
    setIds(lowFrequency, "eq-lf-frequency");
    setIds(lowGain, "eq-lf-gain");
    setIds(lowQ, "eq-low-q");
    setIds(lowShelfSlope, "eq-low-shelf-slope");
    lowShape.setComponentID("eq-low-shape");
    setIds(lowMidFrequency, "eq-low-mid-frequency", "eq-low-mid-frequency-slider");
    setIds(lowMidGain, "eq-low-mid-gain", "eq-low-mid-gain-slider");
    setIds(lowMidQ, "eq-low-mid-q");
    setIds(lowMidMainFrequency, "eq-low-mid-main-frequency", "eq-low-mid-main-frequency-slider");
    setIds(lowMidMainGain, "eq-low-mid-main-gain", "eq-low-mid-main-gain-slider");
    setIds(highMidFrequency, "eq-pmid-frequency");
    setIds(highMidGain, "eq-pmid-gain");
    setIds(highMidQ, "eq-high-mid-q");
    setIds(highFrequency, "eq-hf-frequency");
    setIds(highGain, "eq-hf-gain");
    setIds(highQ, "eq-high-q");
    setIds(highShelfSlope, "eq-high-shelf-slope");
    highShape.setComponentID("eq-high-shape");

    setIds(lowCut, "distortion-low-cut", "distortion-low-cut-slider");
    // Turning the artwork's low-cut knob means the high-pass should be heard.
    lowCut.onDragStarted = [this] { enableParameter(parameter("filter.hp.enabled")); };

    // The compressor window's two knobs get identifiers for both the outer control and the inner
    // slider.
    setIds(threshold, "compressor-threshold", "compressor-threshold-slider");
    setIds(makeup, "compressor-makeup", "compressor-makeup-slider");
    // The caption prints black on the plate colour, while the two value labels start empty and
    // print primary text on black.
    setUpCompressorLabel(thresholdTitle, "compressor-threshold-title", "THRESHOLD", 11.0f, juce::Colours::black,
                         compressorPlate, false);
    setUpCompressorLabel(thresholdValue, "compressor-threshold-value", {}, 11.0f, primaryText, chassisBlack, false);
    setUpCompressorLabel(makeupValue, "compressor-makeup-value", {}, 11.0f, primaryText, chassisBlack, false);
    // Scale marks printed at the knobs' ends: -60 and 0 for threshold, and -12, +6 and +24 for
    // makeup.
    setUpCompressorLabel(thresholdMin, "compressor-threshold-min", "-60", 10.0f, juce::Colours::black,
                         compressorPlate, true);
    setUpCompressorLabel(thresholdMax, "compressor-threshold-max", "0", 10.0f, juce::Colours::black,
                         compressorPlate, true);
    setUpCompressorLabel(makeupMin, "compressor-makeup-min", "-12", 10.0f, juce::Colours::black, compressorPlate,
                         true);
    setUpCompressorLabel(makeupMax, "compressor-makeup-max", "+24", 10.0f, juce::Colours::black, compressorPlate,
                         true);
    setUpCompressorLabel(makeupMid, "compressor-makeup-mid", "+6", 10.0f, juce::Colours::black, compressorPlate,
                         true);

    // Footer targets only switch what the response display shows. Through showDisplayMode they
    // also close the drawer.
    compressorTarget.onClick = [this] { showDisplayMode(DisplayMode::Compressor); };
    equalizerTarget.onClick = [this] { showDisplayMode(DisplayMode::FilterEq); };
    distortionTarget.onClick = [this] { showDisplayMode(DisplayMode::Distortion); };
    // A badge first flips its module's engage parameter, which already refreshes the footer, and
    // then shows that module's display mode. As a result, clicking a badge for a module that is
    // not showing both changes whether it is engaged and brings it into view.
    compressorBadge.onClick = [this] {
        toggleParameter(parameter("comp.enabled"));
        showDisplayMode(DisplayMode::Compressor);
    };
    equalizerBadge.onClick = [this] {
        toggleParameter(parameter("eq.enabled"));
        showDisplayMode(DisplayMode::FilterEq);
    };
    distortionBadge.onClick = [this] {
        toggleParameter(parameter("colour.input.enabled"));
        showDisplayMode(DisplayMode::Distortion);
    };
    // Only the first listen key gets a description here, the one for the point between compressor
    // and gate.
    listenAfterCompressor.setDescription("Listen after the compressor and before the gate or expander");
    // Each listen key names its own tap; toggleAudition turns a second click on the same key into
    // a return to the full chain.
    listenAfterCompressor.onClick = [this] { toggleAudition(dsp::AuditionTap::afterCompressor); };
    listenAfterEqualizer.onClick = [this] { toggleAudition(dsp::AuditionTap::afterEqualiser); };
    listenAfterDistortion.onClick = [this] { toggleAudition(dsp::AuditionTap::afterInputColour); };
    eqModule.onClick = [this] { showDisplayMode(DisplayMode::FilterEq); };
    compressorModule.onClick = [this] { showDisplayMode(DisplayMode::Compressor); };
    // Opens the drawer and leaves the display mode as it is; any key that goes through
    // showDisplayMode closes the drawer again.
    moreModule.onClick = [this] {
        moreOpen = true;
        updateFooterSelection();
    };

    compressorTarget.setStyle(numberedKeyStyle(1));
    equalizerTarget.setStyle(numberedKeyStyle(2));
    distortionTarget.setStyle(numberedKeyStyle(3));
    // The EQ key uses the outline style with the frame flag set, with no number and no caption.
    auto frameKey = footerKeyStyle();
    frameKey.frameStyle = true;
    eqModule.setStyle(frameKey);
    compressorModule.setStyle(captionedKeyStyle("COMP"));
    moreModule.setStyle(captionedKeyStyle("MORE"));
    // The badges read their zones, given in artwork pixels, from the same artwork image that
    // decides the layout.
    compressorBadge.setArtworkZone(referenceArtwork, toRectangle(artwork::compressorBadge));
    equalizerBadge.setArtworkZone(referenceArtwork, toRectangle(artwork::equaliserBadge));
    distortionBadge.setArtworkZone(referenceArtwork, toRectangle(artwork::distortionBadge));

    setUpMidBandButton(midSelectLow, "LOW MID", "eq-mid-select-low", "Low Mid controls",
                       "Show the green Low Mid Gain and Frequency knobs", lowMidGreen);
    setUpMidBandButton(midSelectHigh, "HIGH MID", "eq-mid-select-high", "High Mid controls",
                       "Show the cyan High Mid Gain and Frequency knobs", highMidCyan);
    // The two selectors show one mid band's main knobs or the other's, never both.
    midSelectLow.onClick = [this] { selectMidBand(true); };
    midSelectHigh.onClick = [this] { selectMidBand(false); };

    // Only these components go straight onto the editor here; each section panel below becomes the
    // parent of its own knobs.
    for (auto* component : std::initializer_list<juce::Component*> {
             &titleLabel, &slashLabel, &subtitleLabel, &logo, &presetSelector, &statusLabel, &signalFlow,
             &comparisonPanel, &quality, &bypass, &inputColourSection, &highPassSection, &lowPassSection,
             &outputSection, &lowBandSection, &lowMidBandSection, &highMidBandSection, &highBandSection,
             &responseDisplay, &eqEnabled, &eqMode, &fineMode })
        editor.addAndMakeVisible(component);
    // Adds each listed child to the panel and makes it visible.
    const auto parentTo = [](juce::Component& panel, std::initializer_list<juce::Component*> children) {
        for (auto* child : children)
            panel.addAndMakeVisible(child);
    };
    parentTo(inputColourSection, { &inputTrim, &drive, &amount, &polarity, &warmInput, &inputModel, &inputEmphasis });
    parentTo(highPassSection, { &highPassEnabled, &highPassFrequency, &highPassSlope });
    parentTo(lowPassSection, { &lowPassEnabled, &lowPassFrequency, &lowPassSlope });
    parentTo(outputSection, { &calibration, &stereoMeter, &outputFader, &internalRateLabel, &latencyLabel });
    parentTo(lowBandSection, { &lowFrequency, &lowGain, &lowQ, &lowShelfSlope, &lowShape });
    parentTo(lowMidBandSection, { &lowMidFrequency, &lowMidGain, &lowMidQ });
    parentTo(highMidBandSection, { &highMidFrequency, &highMidGain, &highMidQ });
    parentTo(highBandSection, { &highFrequency, &highGain, &highQ, &highShelfSlope, &highShape });

    // Both labels start empty.
    setUpDecorativeLabel(internalRateLabel, {}, secondaryText, 11.5f, juce::Justification::centred);
    setUpDecorativeLabel(latencyLabel, {}, secondaryText, 11.5f, juce::Justification::centred);

    // The controls are brought in line with their initial state: drag sensitivity and tooltips
    // first, then the status text. The reference layout is activated only when the artwork loaded.
    // The footer is refreshed last so it reflects everything before it.
    updateFineMode();
    updateStatus();
    if (referenceArtwork.isValid())
        activateReferenceLayout(editor);
    updateFooterSelection();
}

// The single value tree behind every binding made in the constructor.
juce::AudioProcessorValueTreeState& PluginEditor::Impl::tree() const noexcept
{
    return processor.valueTreeState;
}

// Reads the parameter's raw atomic value and treats 0.5 or more as on. An unknown identifier reads
// as off.
bool PluginEditor::Impl::isOn(const char* parameterId) const
{
    const auto* raw = tree().getRawParameterValue(parameterId);
    return raw != nullptr && raw->load() >= 0.5f;
}

// Does nothing when the parameter is missing or already on. Otherwise it sets the plain value 1,
// converted to normalised form, inside a begin/end gesture so the host records a single change.
void PluginEditor::Impl::enableParameter(const char* parameterId)
{
    auto* raw = tree().getRawParameterValue(parameterId);
    auto* target = tree().getParameter(parameterId);
    if (raw == nullptr || target == nullptr || raw->load() >= 0.5f)
        return;
    target->beginChangeGesture();
    target->setValueNotifyingHost(target->convertTo0to1(1.0f));
    target->endChangeGesture();
}

// Flips around the 0.5 midpoint: a raw value of 0 becomes 1 and a raw value of 1 becomes 0. The
// write is wrapped in one gesture, then the footer is refreshed so keys that show this parameter
// follow it.
void PluginEditor::Impl::toggleParameter(const char* parameterId)
{
    auto* raw = tree().getRawParameterValue(parameterId);
    auto* target = tree().getParameter(parameterId);
    if (raw == nullptr || target == nullptr)
        return;
    const auto newValue = raw->load() >= 0.5f ? 0.0f : 1.0f;
    target->beginChangeGesture();
    target->setValueNotifyingHost(target->convertTo0to1(newValue));
    target->endChangeGesture();
    updateFooterSelection();
}

// Applies to the five gain knobs; any knob whose format is not GainDb is skipped and keeps its
// sensitivity and tooltip. On a click, fineMode's toggle state has already changed before this
// runs.
void PluginEditor::Impl::updateFineMode()
{
    const bool fine = fineMode.getToggleState();
    for (auto* knob : { &lowGain, &lowMidGain, &lowMidMainGain, &highMidGain, &highGain })
    {
        if (knob->getFormat() != ValueFormat::GainDb)
            continue;
        knob->slider.setMouseDragSensitivity(fine ? fineDragSensitivity : normalDragSensitivity);
        knob->slider.setTooltip(fine ? "Fine gain control, displayed working span +/-6 dB around the current value"
                                     : "Full gain control, +/-18 dB parameter range");
    }
    fineMode.setTooltip(fine ? "Fine mode active, gain drag resolution increased, displayed working span +/-6 dB"
                             : "Fine mode off, full parameter range remains available");
}

// The footer's keys, badges and module buttons show one display mode and
// close the drawer.
void PluginEditor::Impl::showDisplayMode(DisplayMode mode)
{
    // Closing the drawer comes first, so the footer refresh at the end never shows it open.
    moreOpen = false;
    responseDisplay.setDisplayMode(mode);
    updateFooterSelection();
}

// A listen key chooses its point of the chain; clicked again, it returns to
// the full chain.
void PluginEditor::Impl::toggleAudition(dsp::AuditionTap tap)
{
    // Example: with the after-compressor tap active, clicking the compressor key returns to the
    // full chain, while clicking the equaliser key moves to the after-equaliser tap. The footer is
    // then refreshed to match.
    processor.setAuditionTap(processor.auditionTap() == tap ? dsp::AuditionTap::fullChain : tap);
    updateFooterSelection();
}

// The low-mid and high-mid pairs share the artwork's middle knobs; the
// selector shows one pair.
void PluginEditor::Impl::selectMidBand(bool lowMid)
{
    // Both toggle states are set without notification, so no onClick runs again. Exactly one
    // selector reads as on.
    midSelectLow.setToggleState(lowMid, juce::dontSendNotification);
    midSelectHigh.setToggleState(! lowMid, juce::dontSendNotification);
    lowMidMainGain.setVisible(lowMid);
    lowMidMainFrequency.setVisible(lowMid);
    highMidGain.setVisible(! lowMid);
    highMidFrequency.setVisible(! lowMid);
}

// The order is the page index that the constructor's lambdas store in drawerPage.
std::array<juce::Button*, 3> PluginEditor::Impl::drawerPageButtons() noexcept
{
    return { &pageAdvancedEq, &pageDynamics, &pageOutputRouting };
}

// The array size has to equal the number of members listed, because a shorter list would fill the
// remaining slots with null pointers.
std::array<juce::Component*, 21> PluginEditor::Impl::advancedEqPage() noexcept
{
    return { &eqMode, &quality, &fineMode, &bypass, &inputModel, &inputEmphasis, &highPassSlope, &lowPassEnabled,
             &lowPassFrequency, &lowPassSlope, &lowQ, &lowMidFrequency, &lowMidGain, &lowMidQ, &highMidQ, &highQ,
             &lowShape, &highShape, &lowShelfSlope, &highShelfSlope, &highPassEnabled };
}

// The compressor controls come first, then the gate controls; 24 entries in all.
std::array<juce::Component*, 24> PluginEditor::Impl::dynamicsPage() noexcept
{
    return { &compEnable, &compThreshold, &compRatio, &compKnee, &compAttack, &compRelease, &compMakeup, &compMix,
             &compDetector, &compReleaseMode, &compStereoLink, &compSidechain, &compSidechainHighPass,
             &compSidechainHighPassHz, &gateEnable, &gateMode, &gateThreshold, &gateHysteresis, &gateAttack,
             &gateHold, &gateRelease, &gateRange, &gateRatio, &gateSidechain };
}

// The output colour controls, then stereo width and balance, mute, and where the gate sits in the
// chain.
std::array<juce::Component*, 9> PluginEditor::Impl::outputRoutingPage() noexcept
{
    return { &outputColourEnabled, &outputColourModel, &outputColourDrive, &outputColourAmount, &outputColourEmphasis,
             &width,               &balance,           &mute,              &gatePosition };
}

} // namespace tvo::plugin
