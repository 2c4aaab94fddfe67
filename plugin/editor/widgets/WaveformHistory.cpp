/*
 * Merges newly delivered telemetry columns onto the end of the waveform history and clamps the
 * residue status it copies across.
 */
#include "plugin/editor/widgets/WaveformHistory.h"

#include <algorithm>
#include <cmath>

namespace tvo::plugin
{
namespace
{
constexpr float silentResidueDb = -90.0f;

float heldResidueDb(float residueDb) noexcept
{
    // NaN, infinities and anything below -90 dB become -90, and values above 0 become 0. For
    // example, -120 gives -90 and +3 gives 0.
    if (!std::isfinite(residueDb) || residueDb < silentResidueDb)
        return silentResidueDb;
    return std::min(residueDb, 0.0f);
}
} // namespace

void mergeIntoWaveformHistory(WaveformHistory& history, const dsp::DistortionTelemetrySnapshot& snapshot,
                              bool inputColourOn) noexcept
{
    if (!snapshot.consistent || !inputColourOn)
    {
        history = {};
        return;
    }

    // The incoming and held counts are clamped to capacity, and keep is how many old columns still
    // fit. With a capacity of 750, 700 held and 100 incoming: keep is 650, the oldest 50 are
    // shifted out, and the 100 new ones follow, giving 750.
    const std::size_t incoming = std::min(snapshot.count, waveformColumnCount);
    const std::size_t held = std::min(history.count, waveformColumnCount);
    const std::size_t keep = std::min(waveformColumnCount - incoming, held);
    if (keep < held)
        std::copy(history.entries.begin() + static_cast<std::ptrdiff_t>(held - keep),
                  history.entries.begin() + static_cast<std::ptrdiff_t>(held), history.entries.begin());
    std::copy_n(snapshot.entries.begin(), incoming, history.entries.begin() + static_cast<std::ptrdiff_t>(keep));
    history.count = keep + incoming;

    // With both counts zero the previous status fields are left as they were.
    if (history.count != 0)
    {
        history.statusResidueDb = heldResidueDb(snapshot.statusResidueDb);
        history.statusActive = snapshot.statusActive;
    }
}

} // namespace tvo::plugin
