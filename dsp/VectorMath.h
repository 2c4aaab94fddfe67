#pragma once

// log10, 10^x and tanh in double over runs of values, for the models that
// batch their samples: the compressor's and the gate's detector levels and
// gains, and the warm curve of the colour stages.
//
// The approximations stay within 2 ULP of the correctly rounded result for
// every double (non-finite values included) and give identical bits at every
// instruction-set level: each lane performs the same IEEE operations in the
// same order, with no fused multiply-add. A run of one value gives the same
// bits as that value inside any longer run.
//
// The standard library selection computes std::log10, std::pow(10, x) and
// std::tanh one value at a time; tests hold the approximations and the
// engine's output against it.

#include "dsp/SimdLevel.h"

#include <cstddef>

namespace tvo::dsp
{

class VectorMath
{
public:
    // out[i] = f(in[i]) for i < count; out may be in itself but must not
    // otherwise overlap it.
    using Function = void (*)(const double* in, double* out, std::size_t count) noexcept;

    // The kernels compiled for a level; only use it where supported.
    static VectorMath forLevel(SimdLevel level) noexcept;
    static VectorMath fastest() noexcept;
    static VectorMath standardLibrary() noexcept;

    void log10(const double* in, double* out, std::size_t count) const noexcept { kernels->log10(in, out, count); }
    void exp10(const double* in, double* out, std::size_t count) const noexcept { kernels->exp10(in, out, count); }
    void tanh(const double* in, double* out, std::size_t count) const noexcept { kernels->tanh(in, out, count); }

    double log10(double x) const noexcept { return one(kernels->log10, x); }
    double exp10(double x) const noexcept { return one(kernels->exp10, x); }
    double tanh(double x) const noexcept { return one(kernels->tanh, x); }

    // The same selection of kernels.
    bool operator==(const VectorMath&) const = default;

    struct Kernels
    {
        Function log10;
        Function exp10;
        Function tanh;
    };

private:
    explicit VectorMath(const Kernels& selected) noexcept : kernels(&selected) {}

    static double one(Function function, double x) noexcept
    {
        double y;
        function(&x, &y, 1);
        return y;
    }

    const Kernels* kernels;
};

} // namespace tvo::dsp
