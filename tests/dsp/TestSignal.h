#pragma once

// Deterministic test input for the chain, with no JUCE.

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsignal
{

inline float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

inline std::uint32_t toBits (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

struct Random
{
    std::uint32_t state;

    explicit Random (std::uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** Uniform in [-1, 1). */
    float bipolar() { return static_cast<float> (next() >> 8) * (2.0f / 16777216.0f) - 1.0f; }
};

/** Noise whose level steps through 1e-4, 0.01, 0.5 and 2 every 512 frames, with a stretch of
    silence every 2048 frames (the filters ring down through the subnormal range there) and,
    scattered in, exact zeros, exact +-1, values well beyond +-1, tiny normal values and
    subnormals. */
inline std::vector<float> noise (std::size_t numFrames, std::uint32_t seed)
{
    static constexpr float levels[4] { 1.0e-4f, 0.01f, 0.5f, 2.0f };

    Random random (seed);
    std::vector<float> out (numFrames);

    for (std::size_t i = 0; i < numFrames; ++i)
    {
        const std::uint32_t r = random.next();
        const std::uint32_t sign = r & 0x80000000u;

        if ((i / 256) % 8 == 7)
        {
            out[i] = 0.0f;
            continue;
        }

        switch ((r >> 24) & 15u)
        {
            case 0:  out[i] = 0.0f; break;
            case 1:  out[i] = fromBits (sign | (r & 0x007fffffu) | 1u); break;          // subnormal
            case 2:  out[i] = fromBits (sign | 0x00800000u | (r & 0x000fffffu)); break; // ~1.2e-38
            case 3:  out[i] = sign != 0 ? -1.0f : 1.0f; break;
            case 4:  out[i] = (sign != 0 ? -1.0f : 1.0f) * (1.0f + 3.0f * static_cast<float> (r & 0xffffu) / 65536.0f); break;
            default: out[i] = levels[(i / 512) % 4] * random.bipolar(); break;
        }
    }

    return out;
}

} // namespace testsignal
