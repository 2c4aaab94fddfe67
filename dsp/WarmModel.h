#pragma once

// The saturation model behind both colour stages. Per sample and channel:
//
//     x -> * drive / calibration -> pre-emphasis -> warm curve -> post-emphasis
//       -> * calibration / drive -> DC blocker -> wet/dry blend with x
//
// The post-emphasis shelf is the exact inverse of the pre-emphasis shelf, so
// without the curve the emphasis cancels. Beside the processed path runs a
// linear reference: the same chain with the curve left out, for telling the
// nonlinear residue apart from the linear filtering. It always runs so that its
// filter states stay continuous whether or not the caller asks for it.
//
// Drive and amount glide to their targets with a 20 ms one-pole; calibration,
// emphasis and the DC blocker take effect at the next prepare.

#include "dsp/BiquadCoefficients.h"
#include "dsp/EngineParameters.h"
#include "dsp/WarmCurve.h"
#include "dsp/WarmTailLanes.h"

#include <array>
#include <cstddef>

namespace tvo::dsp
{

struct WarmModelConfig
{
    double driveDb = 3.0;
    double amount = 0.2;
    double calibrationDbfs = -18.0;
    WarmEmphasis emphasis = WarmEmphasis::body;
    bool dcBlocker = true;

    bool operator==(const WarmModelConfig&) const = default;
};

inline constexpr double kWarmMinimumDriveDb = 0.0;
inline constexpr double kWarmMaximumDriveDb = 18.0;
inline constexpr double kDefaultCalibrationDbfs = -18.0;
inline constexpr double kMinimumCalibrationDbfs = -24.0;
inline constexpr double kMaximumCalibrationDbfs = -12.0;

template <typename T>
class WarmModel
{
public:
    static constexpr std::size_t maximumChannels = 2;

    // Transposed direct form II.
    struct BiquadState
    {
        double s1 = 0.0;
        double s2 = 0.0;

        double process(double x, const BiquadCoefficients& c) noexcept
        {
            const double y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            return y;
        }

        void reset() noexcept { *this = {}; }
    };

    struct DcBlockerState
    {
        double previousInput = 0.0;
        double previousOutput = 0.0;

        double process(double y, double pole) noexcept
        {
            const double out = pole * previousOutput + (y - previousInput);
            previousInput = y;
            previousOutput = out;
            return out;
        }
    };

    struct ChannelState
    {
        BiquadState preEmphasis;
        BiquadState postEmphasis;
        BiquadState referencePostEmphasis;
        DcBlockerState dcBlocker;
        DcBlockerState referenceDcBlocker;

        void reset() noexcept { *this = {}; }
    };

    // The curve's tanh is computed with vectorMath.
    explicit WarmModel(WarmModelCoefficients coefficients, VectorMath vectorMath = VectorMath::fastest()) noexcept;

    void setConfig(const WarmModelConfig& config) noexcept;
    bool prepare(double sampleRate, std::size_t maximumBlockSize, std::size_t channels) noexcept;
    void reset() noexcept;

    void process(T* const* io, std::size_t channels, std::size_t samples) noexcept;
    void processWithLinearReference(T* const* io, T* const* reference, std::size_t channels,
                                    std::size_t samples) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    // The amount has reached exactly 0: process writes the input back unchanged.
    bool isExactIdentity() const noexcept { return target.amount == 0.0 && smoothedAmount == 0.0; }
    const WarmModelConfig& config() const noexcept { return target; }
    const WarmModelCoefficients& coefficients() const noexcept { return curveCoefficients; }

    // Shelving filter with slope 1 (the usual cookbook design); gainDb is the
    // plateau gain, the corner gets half of it.
    static BiquadCoefficients makeShelf(double sampleRate, double frequencyHz, double gainDb, bool highShelf) noexcept;

private:
    void prepareEmphasis() noexcept;
    bool acceptsCall(T* const* io, T* const* reference, std::size_t channels, std::size_t samples) const noexcept;
    void advanceSmoothing() noexcept;
    // processWithLinearReference for two channels side by side in vector lanes.
    void processStereo(T* const* io, T* const* reference, std::size_t samples) noexcept;
    void settleSmoothing() noexcept;

    VectorMath math;
    WarmTailFunction<T> tailFunction;
    WarmModelCoefficients curveCoefficients;
    WarmModelConfig target;
    std::array<ChannelState, maximumChannels> states {};
    BiquadCoefficients preEmphasis = kIdentityBiquad;
    BiquadCoefficients postEmphasis = kIdentityBiquad;
    double sampleRate = 0.0;
    std::size_t maximumBlock = 0;
    std::size_t preparedChannels = 0;
    double smoothedDriveDb = 3.0;
    double smoothedAmount = 0.2;
    double smoothingCoefficient = 1.0;
    double calibrationGain = 0.0;
    double dcPole = 0.0;
    WarmEmphasis latchedEmphasis = WarmEmphasis::body;
    bool latchedDcBlocker = true;
    bool prepared = false;

    // 10^(drive/20) and its use, recomputed only while the smoothed drive moves.
    double gainDriveDb = 0.0;
    double inputScale = 0.0;
    double outputScale = 0.0;
};

extern template class WarmModel<float>;
extern template class WarmModel<double>;

} // namespace tvo::dsp
