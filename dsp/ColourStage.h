#pragma once

// One colour stage of the strip: sanitises its settings against its kind's
// profile and runs one of two warm models.
//
// A model takes a new emphasis only when it is prepared, so an audible emphasis
// change prepares the idle model with the new emphasis, runs it unheard for
// 20 ms (its filters settle on the live signal), then crossfades to it linearly
// over 5 ms and makes it the audible one at the end of that block. An emphasis
// change that cannot be heard (the stage has faded to silence) switches at once.

#include "dsp/ColourStageProfile.h"
#include "dsp/EngineParameters.h"
#include "dsp/WarmModel.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tvo::dsp
{

inline constexpr double kEmphasisWarmupSeconds = 0.02;
inline constexpr double kEmphasisFadeSeconds = 0.005;

template <typename T>
class ColourStage
{
public:
    // Both warm models compute their curve with vectorMath.
    explicit ColourStage(ColourStageKind kind, VectorMath vectorMath = VectorMath::fastest());

    void setConfig(const ColourStageConfig& config) noexcept;
    bool prepare(double sampleRate, std::size_t maximumBlockSize, std::size_t channels);
    void reset() noexcept;

    // Channels beyond the prepared count are left alone. A call with a null
    // channel pointer (in io, or in a given reference) is ignored as a whole.
    void process(T* const* io, std::size_t channels, std::size_t samples) noexcept;
    void processWithLinearReference(T* const* io, T* const* reference, std::size_t channels,
                                    std::size_t samples) noexcept;

    bool isRequested() const noexcept;
    bool isExactIdentity() const noexcept;
    bool isPrepared() const noexcept { return prepared; }
    const ColourStageConfig& config() const noexcept { return stageConfig; }
    const ColourStageProfile& profile() const noexcept { return stageProfile; }

    WarmModelConfig effectiveWarmConfig(WarmEmphasis emphasis) const noexcept;

private:
    void prepareBothForEmphasis(WarmEmphasis emphasis) noexcept;
    void startEmphasisTransition(WarmEmphasis emphasis) noexcept;
    void cancelTransition() noexcept;
    void finishTransitionIfReady() noexcept;
    bool prepareModel(std::size_t index) noexcept;
    double nextIdleWeight() noexcept;
    void mixIdleInto(T* const* io, T* const* reference, std::size_t channels, std::size_t samples) noexcept;
    T* idleChannel(std::vector<T>& buffer, std::size_t channel) noexcept;

    ColourStageProfile stageProfile;
    ColourStageConfig stageConfig;
    std::array<WarmModel<T>, 2> models;
    std::vector<T> idleSignal;
    std::vector<T> idleReference;
    double sampleRate = 0.0;
    std::size_t maximumBlock = 0;
    std::size_t preparedChannels = 0;
    std::size_t activeModel = 0;
    std::size_t idleModel = 1;
    std::size_t warmupRemaining = 0;
    std::size_t fadeRemaining = 0;
    std::size_t fadeLength = 1;
    WarmEmphasis activeEmphasis;
    WarmEmphasis pendingEmphasis;
    bool transitioning = false;
    bool prepared = false;
};

extern template class ColourStage<float>;
extern template class ColourStage<double>;

} // namespace tvo::dsp
