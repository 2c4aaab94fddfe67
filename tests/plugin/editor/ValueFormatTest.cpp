#include "plugin/editor/ValueFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace tvo::plugin
{
namespace
{
struct TextCase
{
    ValueFormat format;
    double value;
    const char* text;
};

TEST(ValueFormat, WritesEveryFormatWithFixedCorrectlyRoundedDecimals)
{
    const TextCase cases[] {
        // Frequency: one decimal below 100 Hz, plain up to 1 kHz, then kHz with
        // two decimals below 10 kHz and one from there.
        { ValueFormat::Frequency, 20.0, "20.0 Hz" },
        { ValueFormat::Frequency, 56.54, "56.5 Hz" },
        { ValueFormat::Frequency, 99.9, "99.9 Hz" },
        { ValueFormat::Frequency, 100.0, "100 Hz" },
        { ValueFormat::Frequency, 120.0, "120 Hz" },
        { ValueFormat::Frequency, 432.5, "432.5 Hz" },
        { ValueFormat::Frequency, 999.5, "999.5 Hz" },
        { ValueFormat::Frequency, 123.4567, "123.457 Hz" },
        { ValueFormat::Frequency, 1000.0, "1.00 kHz" },
        { ValueFormat::Frequency, 2500.0, "2.50 kHz" },
        { ValueFormat::Frequency, 9999.0, "10.00 kHz" },
        { ValueFormat::Frequency, 10000.0, "10.0 kHz" },
        { ValueFormat::Frequency, 20000.0, "20.0 kHz" },
        // Signed dB: a plus only above zero; a negative that rounds to zero
        // keeps its minus; negative zero itself is zero.
        { ValueFormat::GainDb, 3.0, "+3.0 dB" },
        { ValueFormat::GainDb, 0.0, "0.0 dB" },
        { ValueFormat::GainDb, -0.0, "0.0 dB" },
        { ValueFormat::GainDb, 0.04, "+0.0 dB" },
        { ValueFormat::GainDb, -0.04, "-0.0 dB" },
        { ValueFormat::SignedDb, -12.5, "-12.5 dB" },
        { ValueFormat::SignedDb, 17.96, "+18.0 dB" },
        { ValueFormat::Dbfs, -18.0, "-18.0 dBFS" },
        { ValueFormat::Dbfs, -0.04, "-0.0 dBFS" },
        { ValueFormat::Dbfs, 0.0, "0.0 dBFS" },
        // Milliseconds: two decimals below 10, one from 10 on.
        { ValueFormat::Milliseconds, 0.1, "0.10 ms" },
        { ValueFormat::Milliseconds, 9.999, "10.00 ms" },
        { ValueFormat::Milliseconds, 10.0, "10.0 ms" },
        { ValueFormat::Milliseconds, 150.0, "150.0 ms" },
        // 0.015 is stored just below the half, so it rounds down.
        { ValueFormat::Milliseconds, 0.015, "0.01 ms" },
        { ValueFormat::Ratio, 4.0, "4.00:1" },
        { ValueFormat::Ratio, 1.005, "1.00:1" },
        { ValueFormat::Ratio, 2.675, "2.67:1" },
        { ValueFormat::Percent, 50.0, "50.0 %" },
        { ValueFormat::Percent, -100.0, "-100.0 %" },
        { ValueFormat::Percent, -0.01, "-0.0 %" },
        { ValueFormat::QFactor, 0.707, "0.71" },
        { ValueFormat::QFactor, 12.0, "12.00" },
        { ValueFormat::ShelfSlope, 0.7, "0.70" },
        { ValueFormat::ShelfSlope, -0.001, "-0.00" },
        // A format outside the enumeration writes two plain decimals.
        { static_cast<ValueFormat>(42), 1.5, "1.50" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.format, c.value), juce::String(c.text))
            << "format " << static_cast<int>(c.format) << ", value " << c.value;
}

TEST(ValueFormat, FrequencyAndSignedDbFunctionsMatchTheirFormats)
{
    EXPECT_EQ(formatFrequency(999.5), "999.5 Hz");
    EXPECT_EQ(formatFrequency(1000.0), "1.00 kHz");
    EXPECT_EQ(formatSignedDb(-0.04), "-0.0 dB");
    EXPECT_EQ(formatSignedDb(0.04), "+0.0 dB");
}

TEST(ValueFormat, HugeValuesStayInFixedNotation)
{
    const auto max = std::numeric_limits<double>::max();
    const auto text = formatFixed(max, 2);
    EXPECT_EQ(text.length(), 309 + 3);
    EXPECT_TRUE(text.startsWith("17976931348623157"));
    EXPECT_TRUE(text.endsWith(".00"));
    EXPECT_TRUE(formatFixed(-max, 1).startsWith("-1797693"));
}
} // namespace
} // namespace tvo::plugin
