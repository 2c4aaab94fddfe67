#pragma once

// Plain settings records of one strip engine and its stages. They enforce no
// invariants: every stage model sanitises its own record in setConfig, and the
// strip engine sanitises the plain fields of EngineParameters on entry.
//
// Equality is field by field in declaration order with floating-point values
// compared by value, so a NaN never compares equal and +0 equals -0. The
// comparison engine relies on that to tell whether a slot really changed.

#include <array>
#include <cstdint>

namespace tvo::dsp
{

enum class Quality : std::int32_t { standard = 0, high = 1 };
enum class ComparisonSlot : std::uint8_t { a = 0, b = 1 };
enum class AuditionTap : std::int32_t { fullChain = 0, afterInputColour = 1, afterEqualiser = 2, afterCompressor = 3 };
enum class GatePosition : std::int32_t { postDynamics = 0, preEq = 1 };
enum class CutSlope : std::int32_t { db6 = 0, db12 = 1, db18 = 2, db24 = 3 };
enum class EqMode : std::int32_t { precision = 0, musical = 1 };
enum class BandShape : std::int32_t { shelf = 0, bell = 1 };
enum class WarmEmphasis : std::int32_t { flat = 0, body = 1, presence = 2 };
enum class ColourModel : std::int32_t { clean = 0, warmV1 = 1 };
enum class CompressorDetector : std::int32_t { peak = 0, rms = 1 };
enum class CompressorReleaseMode : std::int32_t { manual = 0, programme = 1 };
enum class SidechainSource : std::int32_t { internal = 0, external = 1 };
enum class GateMode : std::int32_t { gate = 0, expand = 1 };
enum class ColourStageKind : std::int32_t { input = 0, output = 1 };

struct EqBandConfig
{
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7;
    double shelfSlope = 0.7;
    BandShape shape = BandShape::bell;

    bool operator==(const EqBandConfig&) const = default;
};

inline constexpr std::size_t kEqBandCount = 4;

struct FilterEqConfig
{
    bool hpEnabled = false;
    double hpHz = 40.0;
    CutSlope hpSlope = CutSlope::db12;
    bool lpEnabled = false;
    double lpHz = 18000.0;
    CutSlope lpSlope = CutSlope::db12;
    bool eqEnabled = true;
    EqMode mode = EqMode::precision;
    std::array<EqBandConfig, kEqBandCount> bands {{
        { 100.0, 0.0, 0.7, 0.7, BandShape::shelf },
        { 350.0, 0.0, 0.7, 0.7, BandShape::bell },
        { 3000.0, 0.0, 0.7, 0.7, BandShape::bell },
        { 10000.0, 0.0, 0.7, 0.7, BandShape::shelf },
    }};

    // True when neither cut filter is on and the equaliser is off or every
    // band gain is exactly 0 dB: the bank then leaves the signal untouched.
    bool isExactIdentity() const noexcept;
    // True when the equaliser is on and some band gain is not exactly 0 dB.
    bool hasNonZeroGain() const noexcept;

    bool operator==(const FilterEqConfig&) const = default;
};

struct CompressorConfig
{
    bool enabled = false;
    double thresholdDbfs = -18.0;
    double ratio = 2.0;
    double kneeDb = 6.0;
    double attackMs = 20.0;
    double releaseMs = 150.0;
    double makeupDb = 0.0;
    double mix = 1.0;
    CompressorDetector detector = CompressorDetector::peak;
    CompressorReleaseMode releaseMode = CompressorReleaseMode::manual;
    double stereoLink = 1.0;
    SidechainSource sidechainSource = SidechainSource::internal;
    bool sidechainHighPassEnabled = false;
    double sidechainHighPassHz = 80.0;

    bool operator==(const CompressorConfig&) const = default;
};

struct GateExpanderConfig
{
    bool enabled = false;
    GateMode mode = GateMode::expand;
    double thresholdDbfs = -50.0;
    double hysteresisDb = 3.0;
    double attackMs = 1.0;
    double holdMs = 50.0;
    double releaseMs = 150.0;
    double rangeDb = 20.0;
    double ratio = 2.0;
    SidechainSource sidechainSource = SidechainSource::internal;

    bool operator==(const GateExpanderConfig&) const = default;
};

// Defaults of a colour stage depend on its kind; see defaultColourStageConfig.
struct ColourStageConfig
{
    bool enabled = false;
    ColourModel model = ColourModel::warmV1;
    double driveDb = 3.0;
    double amount = 0.2;
    double calibrationDbfs = -18.0;
    WarmEmphasis emphasis = WarmEmphasis::body;
    bool dcBlocker = true;

    bool operator==(const ColourStageConfig&) const = default;
};

struct StereoOutputConfig
{
    double width = 1.0;
    double balance = 0.0;
    double outputGainDb = 0.0;
    bool mute = false;

    bool operator==(const StereoOutputConfig&) const = default;
};

// The complete settings of one strip engine. Quality and the colour model and
// emphasis fields are plain integers: the engine interprets out-of-range values
// itself (see sanitizeEngineParameters).
struct EngineParameters
{
    double inputTrimDb = 0.0;
    double outputGainDb = 0.0;
    bool polarityInverted = false;
    bool bypass = false;
    std::int32_t quality = 0;
    double calibrationDbfs = -18.0;
    bool inputColourEnabled = false;
    std::int32_t inputModel = 1;
    double inputDriveDb = 3.0;
    double inputAmount = 0.2;
    std::int32_t inputEmphasis = 1;
    bool outputColourEnabled = false;
    std::int32_t outputModel = 1;
    double outputDriveDb = 0.0;
    double outputAmount = 0.15;
    std::int32_t outputEmphasis = 0;
    FilterEqConfig filters {};
    AuditionTap auditionTap = AuditionTap::fullChain;
    CompressorConfig compressor {};
    GateExpanderConfig gate {};
    GatePosition gatePosition = GatePosition::postDynamics;
    double width = 1.0;
    double balance = 0.0;
    bool mute = false;
    double matchTrimDb = 0.0;
    bool matchEnabled = false;

    bool operator==(const EngineParameters&) const = default;
};

// The engine-level sanitising: non-finite plain fields take their defaults,
// bounded fields are clamped, integer selectors fall back. Stage records
// (filters, compressor, gate) are left to the stage models.
EngineParameters sanitizeEngineParameters(const EngineParameters& parameters) noexcept;

// Cut-filter view: the equaliser switched off. Equaliser view: both cut
// filters switched off. The strip engine runs them as two separate banks.
FilterEqConfig cutFilterView(const FilterEqConfig& filters) noexcept;
FilterEqConfig equaliserView(const FilterEqConfig& filters) noexcept;

StereoOutputConfig stereoOutputConfigOf(const EngineParameters& parameters) noexcept;

// The record of the input or the output colour stage: the kind's defaults with
// its colour fields; both stages share the calibration. Any kind other than
// output counts as input.
ColourStageConfig colourStageConfigOf(const EngineParameters& parameters, ColourStageKind kind) noexcept;

// A colour stage is requested only when it is on, runs the warm model and has
// a wet amount above zero.
bool inputColourRequested(const EngineParameters& parameters) noexcept;
bool outputColourRequested(const EngineParameters& parameters) noexcept;

} // namespace tvo::dsp
