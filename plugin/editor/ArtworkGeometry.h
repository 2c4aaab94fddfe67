#pragma once

// Where the interface artwork puts things, in pixels of the 1672 x 941 picture.
// The artwork generator paints the chassis around these rectangles and the
// editor's artwork layout places its live components on them, so the painted
// strip and the controls over it cannot drift apart. Plain C++ on purpose: the
// generator, the editor and the tests all include it.

#include <array>

namespace tvo::plugin::artwork
{

struct Point
{
    float x = 0.0f, y = 0.0f;

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Rect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr float right() const { return x + width; }
    constexpr float bottom() const { return y + height; }
    constexpr float centreX() const { return x + width * 0.5f; }
    constexpr float centreY() const { return y + height * 0.5f; }
    constexpr bool isEmpty() const { return ! (width > 0.0f && height > 0.0f); }

    // Grown by d on every side; a size never goes below 0.
    constexpr Rect expanded(float d) const
    {
        const float w = width + 2.0f * d, h = height + 2.0f * d;
        return { x - d, y - d, w > 0.0f ? w : 0.0f, h > 0.0f ? h : 0.0f };
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr float artworkWidth = 1672.0f;
inline constexpr float artworkHeight = 941.0f;

// A knob painted into the artwork: where the live knob sits, and where its
// value readout box goes (empty when the knob has none).
struct KnobZones
{
    Rect hit;
    Rect readout;
};

// Header
inline constexpr KnobZones inputTrimKnob { { 84.8429f, 48.4429f, 112.9143f, 112.9143f }, {} };
inline constexpr KnobZones outputGainKnob { { 1480.9f, 48.6f, 112.0f, 112.0f }, {} };
inline constexpr Rect logo { 260.0f, 18.0f, 180.0f, 60.0f };
inline constexpr Rect presetSelector { 710.0f, 155.0f, 252.0f, 34.0f };
inline constexpr Rect inputPeakMeter { 306.0f, 121.0f, 394.0f, 17.0f };
inline constexpr Rect outputPeakMeter { 1081.0f, 121.0f, 250.0f, 17.0f };
inline constexpr Rect phaseInvertSwitch { 1360.0f, 106.0f, 50.0f, 48.0f };

// Response display screen, and the strip under it that holds the LOW MID and
// HIGH MID selectors (the layout halves it between the two buttons).
inline constexpr Rect responseScreen { 24.0f, 210.0f, 1624.0f, 180.0f };
inline constexpr Rect midBandSelector { 739.0f, 394.0f, 180.0f, 27.0f };

// Equaliser row, bands from HIGH to LOW left to right, then the high-pass.
// The middle band's zones hold the low-mid or the high-mid pair, whichever the
// mid-band selector shows.
inline constexpr KnobZones highGainKnob { { 336.6f, 438.9f, 88.0f, 88.0f }, { 329.0f, 547.0f, 106.0f, 29.0f } };
inline constexpr KnobZones highFrequencyKnob { { 497.8571f, 440.0571f, 87.0857f, 87.0857f },
                                               { 490.0f, 547.0f, 105.0f, 29.0f } };
inline constexpr KnobZones midGainKnob { { 699.3428f, 438.3428f, 88.9143f, 88.9143f }, { 691.0f, 546.0f, 107.0f, 29.0f } };
inline constexpr KnobZones midFrequencyKnob { { 869.6286f, 439.4286f, 87.5429f, 87.5429f },
                                              { 862.0f, 546.0f, 106.0f, 29.0f } };
inline constexpr KnobZones lowGainKnob { { 1079.6143f, 439.3143f, 87.7714f, 87.7714f },
                                         { 1073.0f, 547.0f, 106.0f, 29.0f } };
inline constexpr KnobZones lowFrequencyKnob { { 1242.6285f, 440.0286f, 87.5429f, 87.5429f },
                                              { 1235.0f, 548.0f, 106.0f, 29.0f } };
inline constexpr KnobZones highPassFrequencyKnob { { 1485.2429f, 449.4429f, 76.1143f, 76.1143f },
                                                   { 1481.0f, 530.0f, 85.0f, 29.0f } };

// Compressor window: two knobs, their captions and scale labels, and the
// gain-reduction meter.
inline constexpr KnobZones compressorThresholdKnob { { 273.1286f, 648.6285f, 90.7429f, 90.7429f }, {} };
inline constexpr KnobZones compressorMakeupKnob { { 442.1429f, 647.7429f, 92.1143f, 92.1143f }, {} };
inline constexpr Rect compressorThresholdTitle { 266.0f, 749.0f, 106.0f, 18.0f };
inline constexpr Rect compressorThresholdValue { 266.0f, 767.0f, 106.0f, 18.0f };
inline constexpr Rect compressorMakeupValue { 433.0f, 767.0f, 106.0f, 18.0f };
inline constexpr Rect compressorThresholdMin { 248.0f, 729.0f, 28.0f, 19.0f };
inline constexpr Rect compressorThresholdMax { 351.0f, 729.0f, 43.0f, 19.0f };
inline constexpr Rect compressorMakeupMin { 403.0f, 729.0f, 36.0f, 19.0f };
inline constexpr Rect compressorMakeupMax { 527.0f, 729.0f, 43.0f, 19.0f };
inline constexpr Rect compressorMakeupMid { 473.0f, 618.0f, 25.0f, 20.0f };
inline constexpr Rect compressorGainReduction { 590.0f, 600.0f, 450.0f, 195.0f };

// Distortion (input colour) window.
inline constexpr KnobZones driveKnob { { 1078.3f, 648.4f, 91.2f, 91.2f }, {} };
inline constexpr KnobZones amountKnob { { 1223.4143f, 649.6143f, 87.7714f, 87.7714f }, {} };
inline constexpr KnobZones lowCutKnob { { 1361.7571f, 649.0571f, 90.2857f, 90.2857f }, {} };

// Module on/off badges. The badge component covers its zone grown by
// moduleBadgeGrowth; clicks count within moduleBadgeHitMargin of the zone.
inline constexpr Rect compressorBadge { 105.0f, 701.0f, 53.0f, 43.0f };
inline constexpr Rect equaliserBadge { 120.0f, 474.0f, 53.0f, 42.0f };
inline constexpr Rect distortionBadge { 1544.0f, 680.0f, 55.0f, 43.0f };
inline constexpr float moduleBadgeGrowth = 13.0f;
inline constexpr float moduleBadgeHitMargin = 3.0f;

// Footer: display-mode keys 1 to 3 (compressor, equaliser, distortion),
// the listen panel with its three listen keys (after compressor, after
// equaliser, after distortion), the module keys (EQ, COMP, MORE) and the
// panel that carries the footer picture under the comparison panel.
inline constexpr std::array<Rect, 3> displayTargetKeys { { { 149.0f, 847.0f, 47.0f, 48.0f },
                                                           { 203.0f, 847.0f, 47.0f, 48.0f },
                                                           { 257.0f, 847.0f, 47.0f, 48.0f } } };
inline constexpr Rect listenPanel { 348.0f, 822.0f, 405.0f, 101.0f };
inline constexpr std::array<Rect, 3> listenKeys { { { 355.0f, 822.0f, 133.0f, 94.0f },
                                                    { 488.0f, 822.0f, 132.0f, 94.0f },
                                                    { 620.0f, 822.0f, 133.0f, 94.0f } } };
inline constexpr std::array<Rect, 3> moduleKeys { { { 890.0f, 847.0f, 70.0f, 48.0f },
                                                    { 966.0f, 847.0f, 70.0f, 48.0f },
                                                    { 1042.0f, 847.0f, 70.0f, 48.0f } } };
inline constexpr Rect comparisonPanel { 1128.0f, 834.0f, 513.0f, 74.0f };

// Advanced drawer (opened by MORE), its page buttons and the controls of its
// pages. The advanced EQ page and the output page share the same space.
inline constexpr Rect advancedDrawer { 180.0f, 140.0f, 1312.0f, 360.0f };
inline constexpr Rect drawerPageAdvancedEq { 900.0f, 150.0f, 165.0f, 32.0f };
inline constexpr Rect drawerPageDynamics { 1075.0f, 150.0f, 160.0f, 32.0f };
inline constexpr Rect drawerPageOutputRouting { 1245.0f, 150.0f, 210.0f, 32.0f };

namespace drawer
{
// Advanced EQ page
inline constexpr Rect eqMode { 245.0f, 238.0f, 155.0f, 52.0f };
inline constexpr Rect quality { 415.0f, 238.0f, 155.0f, 52.0f };
inline constexpr Rect fineMode { 585.0f, 246.0f, 120.0f, 38.0f };
inline constexpr Rect bypass { 720.0f, 246.0f, 120.0f, 38.0f };
inline constexpr Rect inputColourModel { 855.0f, 238.0f, 155.0f, 52.0f };
inline constexpr Rect inputColourEmphasis { 1025.0f, 238.0f, 175.0f, 52.0f };
inline constexpr Rect highPassSlope { 245.0f, 302.0f, 165.0f, 54.0f };
inline constexpr Rect lowPassEnabled { 430.0f, 314.0f, 125.0f, 34.0f };
inline constexpr Rect lowPassFrequency { 575.0f, 294.0f, 130.0f, 68.0f };
inline constexpr Rect lowPassSlope { 725.0f, 302.0f, 165.0f, 54.0f };
inline constexpr Rect highPassEnabled { 910.0f, 314.0f, 145.0f, 34.0f };
inline constexpr Rect lowQOrShelfSlope { 245.0f, 360.0f, 120.0f, 86.0f };
inline constexpr Rect lowMidFrequency { 375.0f, 360.0f, 150.0f, 86.0f };
inline constexpr Rect lowMidGain { 535.0f, 360.0f, 150.0f, 86.0f };
inline constexpr Rect lowMidQ { 695.0f, 360.0f, 120.0f, 86.0f };
inline constexpr Rect highMidQ { 825.0f, 360.0f, 120.0f, 86.0f };
inline constexpr Rect highQOrShelfSlope { 955.0f, 360.0f, 120.0f, 86.0f };
inline constexpr Rect lowShape { 1085.0f, 374.0f, 160.0f, 54.0f };
inline constexpr Rect highShape { 1255.0f, 374.0f, 160.0f, 54.0f };

// Output and routing page
inline constexpr Rect outputColourEnabled { 245.0f, 246.0f, 145.0f, 38.0f };
inline constexpr Rect outputColourModel { 410.0f, 236.0f, 155.0f, 54.0f };
inline constexpr Rect outputColourEmphasis { 585.0f, 236.0f, 170.0f, 54.0f };
inline constexpr Rect gatePosition { 775.0f, 236.0f, 190.0f, 54.0f };
inline constexpr Rect outputMute { 985.0f, 246.0f, 110.0f, 38.0f };
inline constexpr Rect gateRouteStatus { 1115.0f, 242.0f, 310.0f, 40.0f };
inline constexpr Rect outputColourDrive { 285.0f, 302.0f, 180.0f, 138.0f };
inline constexpr Rect outputColourAmount { 535.0f, 302.0f, 180.0f, 138.0f };
inline constexpr Rect outputWidth { 785.0f, 302.0f, 180.0f, 138.0f };
inline constexpr Rect outputBalance { 1035.0f, 302.0f, 180.0f, 138.0f };

// Dynamics page: 24 controls in a grid of dynamicsRows x dynamicsColumns
// cells over this area, each cell reduced by dynamicsCellInset.
inline constexpr Rect dynamicsGrid { 215.0f, 195.0f, 1240.0f, 270.0f };
inline constexpr int dynamicsColumns = 8;
inline constexpr int dynamicsRows = 3;
inline constexpr float dynamicsCellInset = 2.0f;
} // namespace drawer

// Live components that are not rectangles draw these outlines; the artwork
// frames them. Each outline is a start point followed by cubic segments.
struct CubicSegment
{
    Point control1, control2, end;
};

// The response display's glass in the artwork look, in fractions of the
// screen's width and height.
inline constexpr Point responseGlassStart { 0.267f, 0.03f };
inline constexpr std::array<CubicSegment, 8> responseGlassSegments { {
    { { 0.12f, 0.06f }, { 0.035f, 0.145f }, { 0.02f, 0.30f } },
    { { 0.006f, 0.44f }, { 0.006f, 0.695f }, { 0.02f, 0.79f } },
    { { 0.035f, 0.895f }, { 0.08f, 0.965f }, { 0.115f, 0.985f } },
    { { 0.33f, 1.01f }, { 0.67f, 1.01f }, { 0.885f, 0.985f } },
    { { 0.92f, 0.965f }, { 0.965f, 0.895f }, { 0.98f, 0.79f } },
    { { 0.994f, 0.695f }, { 0.994f, 0.44f }, { 0.98f, 0.30f } },
    { { 0.965f, 0.145f }, { 0.88f, 0.06f }, { 0.733f, 0.03f } },
    { { 0.61f, -0.01f }, { 0.39f, -0.01f }, { 0.267f, 0.03f } },
} };

// The gain-reduction meter's lens, in units of a 450 x 195 design frame that
// is stretched over the meter's rectangle.
inline constexpr float gainReductionDesignWidth = 450.0f;
inline constexpr float gainReductionDesignHeight = 195.0f;
inline constexpr Point gainReductionLensStart { 223.0f, 5.5f };
inline constexpr std::array<CubicSegment, 24> gainReductionLensSegments { {
    { { 230.8f, 5.6f }, { 238.5f, 6.0f }, { 246.8f, 6.3f } },
    { { 255.0f, 6.5f }, { 263.8f, 6.6f }, { 273.7f, 7.1f } },
    { { 283.7f, 7.6f }, { 294.6f, 8.7f }, { 307.4f, 10.6f } },
    { { 320.3f, 12.4f }, { 335.5f, 14.9f }, { 353.3f, 19.8f } },
    { { 371.0f, 24.7f }, { 391.5f, 32.5f }, { 408.4f, 45.3f } },
    { { 425.2f, 58.1f }, { 437.5f, 76.1f }, { 439.4f, 95.0f } },
    { { 441.4f, 113.9f }, { 433.0f, 133.0f }, { 418.6f, 147.4f } },
    { { 404.2f, 161.8f }, { 384.6f, 171.7f }, { 366.0f, 177.5f } },
    { { 347.4f, 183.4f }, { 329.7f, 185.7f }, { 314.6f, 186.6f } },
    { { 299.5f, 187.4f }, { 286.7f, 186.9f }, { 275.8f, 186.4f } },
    { { 264.8f, 185.9f }, { 255.7f, 185.5f }, { 247.2f, 185.4f } },
    { { 238.8f, 185.4f }, { 230.9f, 185.6f }, { 223.0f, 185.7f } },
    { { 215.1f, 185.8f }, { 207.2f, 185.9f }, { 198.6f, 186.0f } },
    { { 190.1f, 186.1f }, { 181.0f, 186.3f }, { 170.2f, 186.5f } },
    { { 159.4f, 186.8f }, { 146.8f, 187.1f }, { 131.4f, 186.6f } },
    { { 116.0f, 186.0f }, { 97.3f, 184.5f }, { 77.6f, 178.9f } },
    { { 57.9f, 173.4f }, { 37.5f, 163.3f }, { 23.9f, 148.3f } },
    { { 10.4f, 133.4f }, { 4.6f, 113.7f }, { 8.8f, 95.0f } },
    { { 13.0f, 76.3f }, { 26.9f, 59.2f }, { 43.5f, 46.9f } },
    { { 60.1f, 34.6f }, { 78.9f, 26.7f }, { 95.5f, 21.4f } },
    { { 112.0f, 16.1f }, { 126.6f, 13.2f }, { 139.3f, 11.3f } },
    { { 152.0f, 9.4f }, { 163.0f, 8.6f }, { 172.7f, 7.9f } },
    { { 182.4f, 7.2f }, { 191.0f, 6.6f }, { 199.2f, 6.1f } },
    { { 207.4f, 5.5f }, { 215.2f, 5.3f }, { 223.0f, 5.5f } },
} };

} // namespace tvo::plugin::artwork
