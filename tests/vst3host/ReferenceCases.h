#pragma once

// Settings and input signal shared by the programs that compare the bundle's output with the
// processor run in-process. No JUCE here: the JUCE-free host and JUCE's own host both use it.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace reference
{

constexpr int numFrames = 2048;
constexpr int blockSize = 256;   // within the 1024 frames JUCE prepares for without a setup
constexpr int changeBlock = 4;   // the block that brings the later settings

/** A normalised value for each of the eight parameters in their order; negative leaves the
    parameter at its default. */
using Settings = std::array<double, 8>;

inline constexpr Settings unchanged { -1, -1, -1, -1, -1, -1, -1, -1 };

/** Settings from the first block on, and later ones from block changeBlock on, as a host's
    automation delivers them. */
struct Case
{
    const char* name;
    double sampleRate;
    Settings settings;
    Settings laterSettings = unchanged;
};

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "defaults at 44.1 kHz", 44100.0, unchanged },
        { "all changed at 48 kHz, then again", 48000.0, { 0.6, 0.7, 0.3, 0.8, 0.5, 0.75, 0.6, 0.5 },
                                                          { 0.5, 0.2, 0.9, 0.4, 0.1, 1.0, 0.9, 0.6 } },
        { "extremes at 96 kHz, then some back", 96000.0, { 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.3, 1.0 },
                                                         { 0.5, -1, -1, 0.5, -1, -1, 1.0, -1 } },
        { "narrow and dry at 16 kHz", 16000.0, { 0.4, 0.55, 0.45, 1.0, 0.2, 0.25, 0.0, 0.7 } },
    };
    return all;
}

/** A deterministic stereo test signal: two tones and a little noise, different per channel. */
inline std::array<std::vector<float>, 2> input()
{
    std::array<std::vector<float>, 2> channels { std::vector<float> (numFrames), std::vector<float> (numFrames) };
    std::uint32_t noise = 12345u;

    for (int i = 0; i < numFrames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const auto n = static_cast<float> (static_cast<double> (noise >> 8) / 16777216.0 - 0.5);
        const auto t = static_cast<double> (i);
        channels[0][(size_t) i] = static_cast<float> (0.5 * std::sin (t * 0.031) + 0.2 * std::sin (t * 0.77)) + 0.05f * n;
        channels[1][(size_t) i] = static_cast<float> (0.4 * std::sin (t * 0.013 + 1.0) - 0.3 * std::sin (t * 1.9)) - 0.05f * n;
    }

    return channels;
}

} // namespace reference
