/*
 * Turns a parameter value into the text a knob shows. formatValue chooses a unit and a precision
 * for each ValueFormat, and every formatter ends in toText, which writes the double into a stack
 * buffer with std::to_chars. A conversion that fails gives empty text instead of a partial one.
 */
#include "plugin/editor/ValueFormat.h"

#include <array>
#include <charconv>

namespace tvo::plugin
{
namespace
{
constexpr double kiloHertz = 1000.0;

juce::String toText(double value, std::chars_format notation, int precision)
{
    // Large enough for any finite double in fixed notation with a few decimals.
    std::array<char, 400> text {};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, notation, precision);
    if (result.ec != std::errc {})
        return {};
    return juce::String(text.data(), static_cast<size_t>(result.ptr - text.data()));
}
} // namespace

juce::String formatFixed(double value, int decimals)
{
    if (value == 0.0)
        value = 0.0; // drop the sign of negative zero
    return toText(value, std::chars_format::fixed, decimals);
}

juce::String formatGeneral(double value)
{
    return toText(value, std::chars_format::general, 6);
}

juce::String formatFrequency(double hz)
{
    // Kilohertz from 1000 Hz up: 1000 Hz gives "1.00 kHz" and 12000 Hz gives "12.0 kHz". From 100
    // Hz to just under 1 kHz, general notation drops trailing zeros, so 120 Hz shows no decimals.
    if (hz >= kiloHertz)
        return formatFixed(hz / kiloHertz, hz < 10.0 * kiloHertz ? 2 : 1) + " kHz";
    if (hz < 100.0)
        return formatFixed(hz, 1) + " Hz";
    return formatGeneral(hz) + " Hz";
}

juce::String formatSignedDb(double value)
{
    // Only a strictly positive value gets the plus. Zero and negatives take their text from
    // formatFixed, so -2.25 shows as "-2.3 dB" or "-2.2 dB", whichever the binary value rounds to.
    return (value > 0.0 ? "+" : "") + formatFixed(value, 1) + " dB";
}

juce::String formatValue(ValueFormat format, double value)
{
    switch (format)
    {
    case ValueFormat::Frequency:
        return formatFrequency(value);
    case ValueFormat::GainDb:
    case ValueFormat::SignedDb:
        return formatSignedDb(value);
    case ValueFormat::Dbfs:
        return formatFixed(value, 1) + " dBFS";
    case ValueFormat::Milliseconds:
        // Short times keep a second decimal: 4.5 becomes "4.50 ms" and 25 becomes "25.0 ms".
        return formatFixed(value, value < 10.0 ? 2 : 1) + " ms";
    case ValueFormat::Ratio:
        return formatFixed(value, 2) + ":1";
    case ValueFormat::Percent:
        return formatFixed(value, 1) + " %";
    case ValueFormat::QFactor:
    case ValueFormat::ShelfSlope:
        break;
    }
    // QFactor, ShelfSlope and any number outside the enum all land here, so 0.707 becomes "0.71".
    return formatFixed(value, 2);
}

} // namespace tvo::plugin
