#!/usr/bin/env python3
"""Prints the constants of dsp/VectorMath.cpp.

The polynomials are Chebyshev fits (near minimax) of the parts of log, exp,
10^x and tanh that the kernels evaluate, rounded to double; the split
constants are high parts short enough that the products the kernels form with
them are exact, and low parts holding the rest. Needs Debian's python3-mpmath.
Run it and compare with the tables in dsp/VectorMath.cpp.
"""

import mpmath as mp

mp.mp.dps = 60
WIDEN = 1 + mp.mpf(2) ** -20  # the reductions can land a hair outside their ideal range


def fit(function, a, b, degree):
    """Coefficients, lowest degree first, rounded to double."""
    return [float(c) for c in reversed(mp.chebyfit(function, [a, b], degree + 1))]


def worst_relative_error(function, coefficients, a, b, points=2000):
    worst = mp.mpf(0)
    for i in range(points + 1):
        x = a + (b - a) * mp.mpf(i) / points
        p = mp.mpf(0)
        for c in reversed(coefficients):
            p = p * x + mp.mpf(c)
        worst = max(worst, abs(p / function(x) - 1))
    return worst


def split(value, bits):
    """A high part with at most `bits` significant bits and the rest."""
    exponent = mp.floor(mp.log(abs(value), 2))
    scale = mp.mpf(2) ** (bits - 1 - exponent)
    high = mp.nint(value * scale) / scale
    return float(high), float(value - mp.mpf(float(high)))


def log_series(z):
    # (log((1 + s) / (1 - s)) - 2 s) / s^3 with z = s^2
    if z == 0:
        return mp.mpf(2) / 3
    s = mp.sqrt(z)
    return (mp.log((1 + s) / (1 - s)) - 2 * s) / (s * z)


def exp_series(r):
    # (e^r - 1 - r) / r^2
    return mp.mpf(1) / 2 if r == 0 else (mp.exp(r) - 1 - r) / r ** 2


def exp10_series(r):
    # (10^r - 1 - r ln 10) / r^2
    ln10 = mp.log(10)
    return ln10 ** 2 / 2 if r == 0 else (mp.power(10, r) - 1 - r * ln10) / r ** 2


def tanh_series(z):
    # (tanh(a) - a) / a^3 with z = a^2
    if z == 0:
        return -mp.mpf(1) / 3
    a = mp.sqrt(z)
    return (mp.tanh(a) - a) / (a * z)


TANH_SERIES_LIMIT = 0.625

polynomials = [
    ("kLogSeries", log_series, 0, ((mp.sqrt(2) - 1) / (mp.sqrt(2) + 1)) ** 2 * WIDEN, 6),
    ("kExpSeries", exp_series, -mp.log(2) / 2 * WIDEN, mp.log(2) / 2 * WIDEN, 10),
    ("kExp10Series", exp10_series, -mp.log10(2) / 2 * WIDEN, mp.log10(2) / 2 * WIDEN, 10),
    ("kTanhSeries", tanh_series, 0, mp.mpf(TANH_SERIES_LIMIT) ** 2, 11),
]

for name, function, a, b, degree in polynomials:
    coefficients = fit(function, a, b, degree)
    error = worst_relative_error(function, coefficients, a, b)
    print(f"// worst relative error {mp.nstr(error, 3)} on [{mp.nstr(a, 6)}, {mp.nstr(b, 6)}]")
    print(f"constexpr double {name}[] {{")
    for c in coefficients:
        print(f"    {c.hex()},")
    print("};")

splits = [
    ("kInverseLn10", 1 / mp.log(10), 32),   # times a high part of at most 21 bits
    ("kLog10Of2", mp.log10(2), 40),         # times exponents of at most 11 bits
    ("kLn2", mp.log(2), 40),                # times exponents of at most 6 bits
    ("kLn10", mp.log(10), 27),              # times a high part of at most 26 bits
]
for name, value, bits in splits:
    high, low = split(value, bits)
    print(f"constexpr double {name}High = {high.hex()};")
    print(f"constexpr double {name}Low = {low.hex()};")

for name, value in [("kLn10", mp.log(10)), ("kLog2Of10", mp.log(10, 2)), ("kInverseLn2", 1 / mp.log(2))]:
    print(f"constexpr double {name} = {float(value).hex()};")
