#pragma once

// The number grammar of the saved state, pinned so that neither the process
// locale nor the C library changes what is written or what is accepted: a
// state saved on one machine must load on every other.
//
// Written: doubles as "%.17g" would write them in the "C" locale (17
// significant digits, exponent form only for very large or small magnitudes),
// integers in plain decimal. Read: the whole string must be one number;
// nothing is skipped or trimmed.

#include <array>
#include <cstddef>
#include <string_view>

namespace tvo::state
{

// Room for the longest double, "-2.2250738585072014e-308" (24 characters).
inline constexpr std::size_t kMaxNumberTextLength = 32;

class NumberText
{
public:
    std::string_view view() const noexcept { return { characters.data(), length }; }

private:
    friend NumberText formatNumber(double value) noexcept;
    friend NumberText formatInteger(int value) noexcept;

    std::array<char, kMaxNumberTextLength> characters {};
    std::size_t length = 0;
};

// 17 significant digits: every double, -0.0 and subnormals included, reads
// back to the same bits. Non-finite values are the caller's to avoid (they
// would be written as "nan" or "inf", which parseNumber refuses).
NumberText formatNumber(double value) noexcept;
NumberText formatInteger(int value) noexcept;

// One finite double spelt in decimal: an optional sign, digits with at most
// one decimal point (".5" and "5." included), an optional exponent "e" or
// "E" with an optional sign. Refused: anything before or after the number
// (blanks included), a decimal comma, hexadecimal, "nan" and "inf", and a
// magnitude that overflows a double or underflows to zero. The value is
// rounded to the nearest double.
bool parseNumber(std::string_view text, double& value) noexcept;

// One int: an optional minus sign and decimal digits, leading zeros allowed;
// no plus sign, no blanks, nothing out of the int range.
bool parseInteger(std::string_view text, int& value) noexcept;

} // namespace tvo::state
