#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvo::plugin
{

// A needle meter of the compressor's gain reduction (0 to 20 dB) inside a
// lens-shaped glass, with the reading written below the needle. Its geometry
// is drawn for a 450 x 195 region of the artwork and stretches with the
// component.
class CompressorReductionMeter : public juce::Component
{
public:
    static constexpr const char* componentId = "compressor-gain-reduction";
    // Component property holding the shown reduction in dB (a double).
    static constexpr const char* reductionProperty = "measured-gain-reduction-db";
    static constexpr float fullScaleDb = 20.0f;

    CompressorReductionMeter();
    ~CompressorReductionMeter() override;

    // One refresh tick: the processor's gain reduction gathered since the last
    // tick and whether the compressor is switched on. Only a finite, positive
    // reduction of an enabled compressor is shown; anything else reads 0.
    void setReading(float reductionDb, bool compressorEnabled);

    float getReduction() const noexcept { return reduction; }
    bool isCompressorEnabled() const noexcept { return enabled; }
    // "4.2 dB GR", or "COMP DISABLED".
    juce::String getReadoutText() const;

    // The needle's angle in radians, clockwise from straight up: 0.92 at 0 dB,
    // -0.92 at 20 dB and beyond.
    static float needleAngle(float reductionDb);
    // The lens outline stretched over a component of the given size.
    static juce::Path lensOutline(float width, float height);

    void paint(juce::Graphics& g) override;

private:
    float reduction = 0.0f;
    bool enabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorReductionMeter)
};

} // namespace tvo::plugin
