/*
 * Renders a fixed 525 by 350 picture of stars over a nebula entirely in software. nebula fills a
 * float RGB buffer from two CloudNoise fields, addStars adds Gaussian spots of light into that
 * buffer, and drawFooterPicture rounds and clamps it into an RGB juce::Image. Working in floats
 * lets star light pile above 255 until the final clamp. All seeds are fixed, so every call
 * produces the same pixels.
 */
#include "tools/artwork/FooterPicture.h"

#include "tools/artwork/ArtworkStyle.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tvo::artwork
{
namespace
{
constexpr int pictureWidth = 525;
constexpr int pictureHeight = 350;

// Value noise: random values on a lattice, smoothly interpolated, summed over
// octaves. Deterministic for a seed, so the picture regenerates identically.
class CloudNoise
{
public:
    explicit CloudNoise(std::uint32_t seed) : seed(seed) {}

    float at(float x, float y, int octaves) const
    {
        // Amplitudes halve each octave and the sum is divided by their total, so the result stays
        // in the [0, 1] range of the lattice values; with 3 octaves the total is 0.875.
        float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
        for (int o = 0; o < octaves; ++o)
        {
            sum += amplitude * lattice(x, y, static_cast<std::uint32_t>(o));
            total += amplitude;
            // Each octave scales the coordinates by 2.03, nearly doubling the frequency, and the
            // offsets move its lattice away from the previous one's.
            x = x * 2.03f + 17.0f;
            y = y * 2.03f + 31.0f;
            amplitude *= 0.5f;
        }
        return sum / total;
    }

private:
    // Maps a lattice point and octave to a value in [0, 1] from the low 16 bits of the mixed hash.
    float hash(int ix, int iy, std::uint32_t octave) const
    {
        auto h = static_cast<std::uint32_t>(ix) * 0x8da6b343u ^ static_cast<std::uint32_t>(iy) * 0xd8163841u
                 ^ (seed + octave * 0x9e3779b9u);
        h = (h ^ (h >> 13)) * 0x5bd1e995u;
        h ^= h >> 15;
        return static_cast<float>(h & 0xffffu) / 65535.0f;
    }

    float lattice(float x, float y, std::uint32_t octave) const
    {
        // floor rather than truncation, so negative coordinates still pick the cell below them.
        const auto ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const auto fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
        // Smoothstep weights have zero slope at cell edges, hiding the lattice: fx 0.5 stays 0.5,
        // fx 0.25 becomes 0.15625.
        const auto sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
        const auto top = hash(ix, iy, octave) + sx * (hash(ix + 1, iy, octave) - hash(ix, iy, octave));
        const auto bottom = hash(ix, iy + 1, octave) + sx * (hash(ix + 1, iy + 1, octave) - hash(ix, iy + 1, octave));
        return top + sy * (bottom - top);
    }

    std::uint32_t seed;
};

struct Rgb
{
    // Channels on a 0..255 scale, free to exceed it until the final clamp.
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

// A soft band of cloud across the middle of the picture, where the panel
// shows it, tinted from deep blue through teal to violet.
std::vector<Rgb> nebula()
{
    // Two independent fields: density decides where cloud appears, tint which colour it takes.
    const CloudNoise density { 0x51a7u }, tint { 0x0b1eu };
    const Rgb ground { 5.0f, 7.0f, 12.0f }, blue { 18.0f, 32.0f, 62.0f }, teal { 10.0f, 52.0f, 60.0f }, violet { 44.0f, 24.0f, 64.0f };
    std::vector<Rgb> pixels(static_cast<size_t>(pictureWidth * pictureHeight));
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
        {
            const auto u = static_cast<float>(x), v = static_cast<float>(y);
            // The band's centre wanders up to 28 rows either side of row 175, the middle of the
            // picture, as x changes.
            const auto bandCentre = 175.0f + 28.0f * std::sin(u / 95.0f);
            // Gaussian falloff: 1 on the centre line, e^-1 (about 0.37) at 95 rows away.
            const auto band = std::exp(-std::pow((v - bandCentre) / 95.0f, 2.0f));
            // Density below 0.35 gives no cloud and reaches full cloud near 0.80, since (0.8045 -
            // 0.35) * 2.2 = 1.
            const auto cloud = juce::jlimit(0.0f, 1.0f, (density.at(u / 70.0f, v / 70.0f, 5) - 0.35f) * 2.2f) * band;
            const auto hue = tint.at(u / 140.0f, v / 140.0f, 3);
            // Hue 0 to 0.5 runs blue to teal and 0.5 to 1 teal to violet; 0.75 gives the midpoint
            // of teal and violet.
            const auto colour = hue < 0.5f ? mix(blue, teal, hue * 2.0f) : mix(teal, violet, (hue - 0.5f) * 2.0f);
            // cloud * 0.9 caps the blend at 90 %, so the dark ground always shows through.
            pixels[static_cast<size_t>(y * pictureWidth + x)] = mix(ground, colour, cloud * 0.9f);
        }
    return pixels;
}

// Stars: mostly faint points, a few brighter with a soft halo.
void addStars(std::vector<Rgb>& pixels)
{
    juce::Random random(0x5eed);
    for (int i = 0; i < 360; ++i)
    {
        const auto cx = random.nextFloat() * pictureWidth, cy = random.nextFloat() * pictureHeight;
        // The fifth power skews stars toward faint: brightness spans 28 to 158, and only draws
        // above about 0.862, roughly one star in seven, pass 90 and get the wider 1.5 radius.
        const auto brightness = 28.0f + 130.0f * std::pow(random.nextFloat(), 5.0f);
        const auto radius = brightness > 90.0f ? 1.5f : 0.7f;
        const Rgb tint = random.nextBool() ? Rgb { 0.85f, 0.92f, 1.0f } : Rgb { 1.0f, 0.94f, 0.86f };
        // A 9 by 9 window around the star, skipping pixels outside the picture.
        for (int y = static_cast<int>(cy) - 4; y <= static_cast<int>(cy) + 4; ++y)
            for (int x = static_cast<int>(cx) - 4; x <= static_cast<int>(cx) + 4; ++x)
            {
                if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight)
                    continue;
                // Distances are measured to pixel centres, hence the 0.5.
                const auto d2 = std::pow(static_cast<float>(x) + 0.5f - cx, 2.0f) + std::pow(static_cast<float>(y) + 0.5f - cy, 2.0f);
                const auto light = brightness * std::exp(-d2 / (2.0f * radius * radius));
                auto& p = pixels[static_cast<size_t>(y * pictureWidth + x)];
                // Light is added, so overlapping stars and bright cloud sum and may pass 255.
                p = { p.r + light * tint.r, p.g + light * tint.g, p.b + light * tint.b };
            }
    }
}

} // namespace

juce::Image drawFooterPicture()
{
    auto pixels = nebula();
    addStars(pixels);

    // The image is not cleared because every pixel is written below.
    juce::Image image(juce::Image::RGB, pictureWidth, pictureHeight, false, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    const auto channel = [](float v) { return static_cast<juce::uint8>(juce::jlimit(0, 255, juce::roundToInt(v))); };
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
        {
            const auto& p = pixels[static_cast<size_t>(y * pictureWidth + x)];
            bitmap.setPixelColour(x, y, juce::Colour(channel(p.r), channel(p.g), channel(p.b)));
        }
    return image;
}

} // namespace tvo::artwork
