/*
 * Tests the number text used by the state format. formatNumber writes doubles with seventeen
 * significant digits in the form printf's %.17g gives, and formatInteger writes ints. parseNumber
 * accepts only a complete, finite decimal number, and parseInteger accepts only an optional minus
 * sign and digits within int range. Both leave their output untouched when they refuse. The locale
 * tests switch the process to a decimal-comma locale, either a custom numpunct facet or an
 * installed system locale, and check that encodeState and decodeState still produce the same text
 * and round-trip bit for bit.
 */
#include "state/NumberText.h"
#include "state/StateText.h"

#include "tests/support/SnapshotChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <utility>

namespace tvo::state
{
namespace
{
TEST(NumberText, WritesDoublesWithSeventeenSignificantDigits)
{
    struct Case
    {
        double value;
        std::string_view text;
    };
    // Seventeen significant digits are enough to read any double back exactly, which is why 0.7
    // prints as 0.69999999999999996. 1e16 stays in fixed form while 1e17 switches to an exponent,
    // because its exponent reaches the precision of 17.
    const Case cases[] {
        { 0.7, "0.69999999999999996" },
        { -18.0, "-18" },
        { 18000.0, "18000" },
        { 0.1, "0.10000000000000001" },
        { 0.00001, "1.0000000000000001e-05" },
        { -0.0, "-0" },
        { 1e17, "1e+17" },
        { 1e16, "10000000000000000" },
        { std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324" },
        { -std::numeric_limits<double>::max(), "-1.7976931348623157e+308" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value).view(), c.text);

    EXPECT_EQ(formatInteger(32).view(), "32");
    // INT_MIN has no positive int counterpart, so this checks that the full magnitude is printed.
    EXPECT_EQ(formatInteger(std::numeric_limits<int>::min()).view(), "-2147483648");
}

TEST(NumberText, ReadsOnlyAWholeFiniteDecimalNumber)
{
    struct Case
    {
        std::string_view text;
        double expected;
    };
    // Accepted forms: an optional sign, digits with the point leading or trailing, and an exponent
    // with either e or E and an optional sign. Leading zeros are fine. 0e999 is zero, not an
    // overflow, because only the result must be finite.
    const Case accepted[] {
        { "-18", -18.0 },
        { "0.69999999999999996", 0.7 },
        { "1.0000000000000001e-05", 0.00001 },
        { "1E5", 100000.0 },
        { "1e+05", 100000.0 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "+5", 5.0 },
        { "+.5", 0.5 },
        { "00012.5", 12.5 },
        { "0e999", 0.0 },
        { "4.9406564584124654e-324", std::numeric_limits<double>::denorm_min() },
        { "1.7976931348623157e308", std::numeric_limits<double>::max() },
    };
    for (const auto& c : accepted)
    {
        // The -1 preset makes a parse that returns true without writing show up as a mismatch.
        double value = -1.0;
        EXPECT_TRUE(parseNumber(c.text, value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }

    double negativeZero = 1.0;
    ASSERT_TRUE(parseNumber("-0", negativeZero));
    EXPECT_TRUE(std::signbit(negativeZero));

    // The refused forms are any surrounding whitespace, a comma, an incomplete exponent, repeated
    // signs, hex, and nan or inf spellings. Results outside the finite range are also refused:
    // 1e400 overflows and 1e-400 lies below denorm_min. The last entry has length 2, so its NUL is
    // part of the text.
    const std::string_view refused[] {
        "", " 1", "1 ", "1\r", "\t1", "1,5", "1e", "1e+", "e5", ".", "-", "+", "+-5", "++5", "-+5", "--5", "1x",
        "0x10", "nan", "-nan", "inf", "-inf", "infinity", "1e400", "-1e400", "1e-400", "-1e-400", "1=2", "1.2.3",
        std::string_view("1\0", 2),
    };
    for (const auto text : refused)
    {
        // The 42 sentinel proves that a refusal writes nothing.
        double value = 42.0;
        EXPECT_FALSE(parseNumber(text, value)) << '"' << text << '"';
        EXPECT_EQ(value, 42.0) << "a refused number leaves the value alone: " << text;
    }
}

TEST(NumberText, ReadsIntegersWithoutSignOrBlanks)
{
    // "-0" reads as 0, and 2147483647 is INT_MAX; one past it, 2147483648, is refused below.
    // Unlike parseNumber, a plus sign is refused.
    const std::pair<std::string_view, int> accepted[] {
        { "2", 2 }, { "02", 2 }, { "-7", -7 }, { "-0", 0 }, { "2147483647", 2147483647 },
    };
    for (const auto& [text, expected] : accepted)
    {
        int value = -1;
        EXPECT_TRUE(parseInteger(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    for (const std::string_view text : { "", "+2", " 2", "2 ", "2.0", "2e0", "0x2", "2147483648", "two" })
    {
        int value = 42;
        EXPECT_FALSE(parseInteger(text, value)) << '"' << text << '"';
        EXPECT_EQ(value, 42) << text;
    }
}

// The writer and the reader give the same results whatever the process
// locale: a text written in one locale reads back in another.
void expectLocaleIndependentText()
{
    // encodeState writes one "id=value" line per row, so searching with newlines on both sides
    // matches whole lines only.
    auto snapshot = defaultState();
    snapshot.set("input.trim_db", 1.5);
    const auto text = encodeState(snapshot);
    EXPECT_NE(text.find("\ninput.trim_db=1.5\n"), std::string::npos);
    EXPECT_NE(text.find("\neq.low.q=0.69999999999999996\n"), std::string::npos);
    EXPECT_NE(text.find("\nfilter.lp.frequency_hz=18000\n"), std::string::npos) << "no digit grouping";

    const auto decoded = decodeState(text);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // firstBitDifference returns an empty string when every value matches bit for bit.
    EXPECT_EQ(test::firstBitDifference(decoded.snapshot, snapshot), "");

    double value = 0.0;
    EXPECT_TRUE(parseNumber("2.5", value));
    EXPECT_EQ(value, 2.5);
    // The comma form stays refused even while the locale uses a decimal comma.
    EXPECT_FALSE(parseNumber("2,5", value));
}

// A comma as the decimal point and '.' as the thousands separator in groups of three. With this
// facet, locale-aware stream output would turn 18000 into 18.000 and 1.5 into 1,5.
struct DecimalComma : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocaleGuard
{
public:
    // Saves the global C++ locale. The destructor restores it and resets the C locale to "C",
    // because setting a named global locale also changes the C locale that snprintf uses.
    GlobalLocaleGuard() : saved(std::locale()) {}
    ~GlobalLocaleGuard()
    {
        std::locale::global(saved);
        std::setlocale(LC_ALL, "C");
    }

private:
    std::locale saved;
};

TEST(NumberText, IgnoresADecimalCommaGlobalStreamLocale)
{
    const GlobalLocaleGuard guard;
    // The classic locale with only the numpunct facet replaced; std::locale owns the facet
    // allocated with new.
    std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    expectLocaleIndependentText();
}

TEST(NumberText, IgnoresADecimalCommaSystemLocale)
{
    const GlobalLocaleGuard guard;
    const std::array candidates { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                  "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR" };
    for (const char* name : candidates)
    {
        try
        {
            // std::locale throws runtime_error for a name that is not installed, and that
            // candidate is skipped.
            std::locale::global(std::locale(name)); // sets the C locale too
        }
        catch (const std::runtime_error&)
        {
            continue;
        }
        char printed[16] {};
        // A locale is used only if C printf really prints a decimal comma with it; otherwise the
        // test would prove nothing.
        std::snprintf(printed, sizeof printed, "%.1f", 0.5);
        if (std::strcmp(printed, "0,5") != 0)
            continue;
        expectLocaleIndependentText();
        return;
    }
    // A skip rather than a pass when no candidate qualifies.
    GTEST_SKIP() << "no decimal-comma locale is installed";
}
} // namespace
} // namespace tvo::state
