#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tvo::plugin
{

// How a knob writes its parameter's value (in the parameter's own unit).
enum class ValueFormat : std::int32_t
{
    Frequency = 0,
    GainDb = 1, // same text as SignedDb; fine gain mode acts only on this one
    SignedDb = 2,
    Dbfs = 3,
    Milliseconds = 4,
    Ratio = 5,
    Percent = 6,
    QFactor = 7,
    ShelfSlope = 8,
};

// Fixed-point text with exactly `decimals` digits after the point, correctly
// rounded from the binary value. A negative value that rounds to zero keeps
// its minus sign ("-0.0"); negative zero itself is written as zero.
juce::String formatFixed(double value, int decimals);

// General notation with at most six significant digits and no trailing zeros,
// as a default stream conversion writes a double ("120", "432.5").
juce::String formatGeneral(double value);

// "56.5 Hz" below 100 Hz, "432.5 Hz" up to 1 kHz, "2.50 kHz" below 10 kHz,
// "10.0 kHz" from there on.
juce::String formatFrequency(double hz);

// "+3.0 dB", "0.0 dB", "-12.5 dB".
juce::String formatSignedDb(double value);

// The value text of a knob in the given format; an unknown format writes two
// plain decimals like QFactor.
juce::String formatValue(ValueFormat format, double value);

} // namespace tvo::plugin
