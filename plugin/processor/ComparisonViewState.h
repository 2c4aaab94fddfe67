#pragma once

// What the comparison panel polls from the processor: the committed A/B
// state, whether a switch may be asked for now, the level match of the
// selected slot and the state of the background preparation.

#include "analysis/LevelMatch.h"

#include <cstdint>

namespace tvo::plugin
{

struct ComparisonViewState
{
    std::int32_t selectedSlot = 0; // 0 A, 1 B
    bool compareEnabled = false;
    bool otherSlotReady = false;    // the background slot is prepared: a switch may be requested
    bool switching = false;         // crossfading, or a selection not yet taken over by the audio thread
    bool copyUndoAvailable = false;
    analysis::LevelMatchSnapshot levelMatch {};
    double preparationSeconds = 0.0;  // how long the background slot needs to prepare
    double preparationProgress = 0.0; // 0..1
    bool commandOverflow = false;     // the last command found the queue full
    bool available = false;           // the comparison engine is usable
};

} // namespace tvo::plugin
