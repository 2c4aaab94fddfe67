#pragma once

// GCC vectors of doubles for the kernels written once over 1, 2, 4 or 8
// lanes and compiled per instruction-set level. Only plain IEEE operations
// occur lane by lane, so every width rounds exactly as the scalar code does;
// a width the target lacks is split into narrower pieces by the compiler.
// Everything here is inlined, so no vector crosses a call.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tvo::dsp::simd
{

// Vectors of doubles, of their bits, and of comparison results, by size in
// bytes.
template <std::size_t Bytes>
struct VectorTypes
{
    // Typedefs, because GCC drops a dependent vector_size from an alias.
    typedef double Double __attribute__((vector_size(Bytes)));
    typedef std::uint64_t Bits __attribute__((vector_size(Bytes)));
    typedef std::int64_t Mask __attribute__((vector_size(Bytes)));
};

template <std::size_t Lanes>
using DoubleVector = typename VectorTypes<Lanes * sizeof(double)>::Double;

template <typename D>
using BitsOf = typename VectorTypes<sizeof(D)>::Bits;

// What a comparison of two D gives: all ones in the lanes where it holds.
template <typename D>
using MaskOf = typename VectorTypes<sizeof(D)>::Mask;

template <typename D>
constexpr std::size_t lanesOf = sizeof(D) / sizeof(double);

template <typename D>
[[gnu::always_inline]] inline BitsOf<D> bitsOf(D v)
{
    return std::bit_cast<BitsOf<D>>(v);
}

template <typename D>
[[gnu::always_inline]] inline D fromBits(BitsOf<D> bits)
{
    return std::bit_cast<D>(bits);
}

template <typename D>
[[gnu::always_inline]] inline D splat(double value)
{
    // Subtracting +0 is exact for every value and lets GCC broadcast once.
    return value - D {};
}

// Unaligned loads and stores of whole vectors.
template <typename D>
[[gnu::always_inline]] inline D load(const double* p)
{
    D v;
    std::memcpy(&v, p, sizeof(D));
    return v;
}

template <typename D>
[[gnu::always_inline]] inline void store(double* p, D v)
{
    std::memcpy(p, &v, sizeof(D));
}

// Lanes where the mask is set take whenSet, the others otherwise.
template <typename D>
[[gnu::always_inline]] inline D select(MaskOf<D> mask, D whenSet, D otherwise)
{
    return std::bit_cast<D>((mask & std::bit_cast<MaskOf<D>>(whenSet)) | (~mask & std::bit_cast<MaskOf<D>>(otherwise)));
}

// A mask's lanes combined by `combine` down to one.
template <typename Mask, typename Combine>
[[gnu::always_inline]] inline auto reduceMask(Mask mask, Combine combine)
{
    constexpr std::size_t lanes = sizeof(Mask) / sizeof(mask[0]);
    if constexpr (lanes == 1)
        return mask[0];
    else
    {
        constexpr std::size_t half = lanes / 2;
        const auto halves = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return combine(__builtin_shufflevector(mask, mask, I...), __builtin_shufflevector(mask, mask, (I + half)...));
        };
        return reduceMask(halves(std::make_index_sequence<half> {}), combine);
    }
}

// Whether every lane, or some lane, of a comparison's result is set.
template <typename Mask>
[[gnu::always_inline]] inline bool allOf(Mask mask)
{
    return reduceMask(mask, [](auto a, auto b) { return a & b; }) != 0;
}

template <typename Mask>
[[gnu::always_inline]] inline bool anyOf(Mask mask)
{
    return reduceMask(mask, [](auto a, auto b) { return a | b; }) != 0;
}

} // namespace tvo::dsp::simd
