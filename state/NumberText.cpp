#include "state/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tvo::state
{
namespace
{
constexpr int kSignificantDigits = 17;

bool isDigitOrPoint(char c) noexcept
{
    return (c >= '0' && c <= '9') || c == '.';
}

bool consumesWhole(std::string_view text, std::from_chars_result result) noexcept
{
    return result.ec == std::errc {} && result.ptr == text.data() + text.size();
}

// Whether the digits before the exponent are not all zero.
bool hasNonZeroMantissa(std::string_view text) noexcept
{
    for (const char c : text)
    {
        if (c == 'e' || c == 'E')
            return false;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}
} // namespace

// std::to_chars with a precision is specified as printf in the "C" locale,
// and never consults the process locale.
NumberText formatNumber(double value) noexcept
{
    NumberText text;
    auto* const first = text.characters.data();
    const auto result = std::to_chars(first, first + text.characters.size(), value, std::chars_format::general,
                                      kSignificantDigits);
    text.length = static_cast<std::size_t>(result.ptr - first);
    return text;
}

NumberText formatInteger(int value) noexcept
{
    NumberText text;
    auto* const first = text.characters.data();
    const auto result = std::to_chars(first, first + text.characters.size(), value);
    text.length = static_cast<std::size_t>(result.ptr - first);
    return text;
}

bool parseNumber(std::string_view text, double& value) noexcept
{
    // std::from_chars takes no plus sign; a written "+5" means 5, so one plus
    // is accepted when a digit or the point follows it (never "+-5").
    if (! text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (text.empty() || ! isDigitOrPoint(text.front()))
            return false;
    }
    double parsed = 0.0;
    // The general format reads decimal only: "0x10" stops after the 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    if (! consumesWhole(text, result) || ! std::isfinite(parsed))
        return false;
    // Libraries differ on underflow (an error or a silent zero); it is refused
    // here either way.
    if (parsed == 0.0 && hasNonZeroMantissa(text))
        return false;
    value = parsed;
    return true;
}

bool parseInteger(std::string_view text, int& value) noexcept
{
    int parsed = 0;
    if (! consumesWhole(text, std::from_chars(text.data(), text.data() + text.size(), parsed)))
        return false;
    value = parsed;
    return true;
}

} // namespace tvo::state
