#pragma once

// Waveform columns that carry their running number, so that tests can read
// back which columns a history kept and in what order.

#include "plugin/editor/widgets/WaveformHistory.h"

#include <cstddef>
#include <vector>

namespace tvo::plugin::test
{

// A snapshot of `count` columns numbered from `first` (the number sits in
// each column's min).
inline WaveformHistory numbered(std::size_t count, float first)
{
    WaveformHistory snapshot;
    for (std::size_t i = 0; i < count; ++i)
        snapshot.entries[i] = { first + static_cast<float>(i), 1.0f, -70.0f, true };
    snapshot.count = count;
    return snapshot;
}

inline std::vector<float> numbersIn(const WaveformHistory& history)
{
    std::vector<float> numbers;
    for (std::size_t i = 0; i < history.count; ++i)
        numbers.push_back(history.entries[i].min);
    return numbers;
}

inline std::vector<float> numbersFrom(float first, std::size_t count)
{
    std::vector<float> numbers;
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(first + static_cast<float>(i));
    return numbers;
}

} // namespace tvo::plugin::test
