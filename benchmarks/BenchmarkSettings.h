#pragma once

#include "BaselineChain.h"

#include <array>

/** The two settings every implementation is measured with. */
struct NamedSettings
{
    const char* name;
    baseline::Settings values;
};

inline constexpr std::array<NamedSettings, 2> benchmarkSettings {{
    // The parameters' defaults: 0 dB everywhere, drive 6 %, width and mix 100 %.
    { "default", { 0.0f, 0.0f, 0.0f, 0.0f, 6.0f, 100.0f, 100.0f, 0.0f } },
    // Every stage doing something: all gains off 0 dB, drive on, width and mix off 100 %.
    { "active", { 3.0f, 4.0f, -3.0f, 5.0f, 40.0f, 150.0f, 70.0f, -2.0f } },
}};

inline constexpr double benchmarkSampleRate = 48000.0;

/** Frames per block; 0 measures what a block costs apart from its frames. */
inline constexpr std::array<int, 7> benchmarkBlockSizes { 0, 16, 64, 256, 512, 1024, 4096 };
