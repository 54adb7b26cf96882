/*
 * Runs a stereo block in place through three peaking sections per channel, a tanh saturator,
 * mid/side width, a dry/wet mix and a clamp to ±1. processBlock recomputes every coefficient at
 * the start of each block, works on local copies of the sections, and writes them back so the
 * filter history carries into the next block.
 */
#include "BaselineChain.h"

#include <math.h>
#include <xmmintrin.h>

namespace baseline
{
namespace
{
    void setPeak (Section& s, double sampleRate, float frequency, float q, float gainDb) noexcept
    {
        float f = frequency;

        if (frequency < 20.0f)
            f = 20.0f;
        else if (static_cast<float> (sampleRate * 0.45) < frequency)
            f = static_cast<float> (sampleRate * 0.45);

        // A is the square root of the linear gain. At 0 dB, A is 1, so alphaTimesA equals
        // alphaOverA, b0 becomes 1 and b2 equals a2, and the section passes its input unchanged.
        const float A = powf (10.0f, gainDb / 40.0f);
        const auto w0 = static_cast<float> ((static_cast<double> (f) * 6.283185307179586) / sampleRate);
        const float alpha = sinf (w0) / (q + q);
        const float alphaTimesA = alpha * A;
        const float alphaOverA = alpha / A;
        const float a0 = alphaOverA + 1.0f;

        s.b0 = (1.0f + alphaTimesA) / a0;
        s.b1 = s.a1 = (cosf (w0) * -2.0f) / a0;
        s.b2 = (1.0f - alphaTimesA) / a0;
        s.a2 = (1.0f - alphaOverA) / a0;
    }

    float processSample (Section& s, float x) noexcept
    {
        // Each product and sum is rounded separately in this order, and reordering them would
        // change the bits that the comparison with the processor checks.
        float y = s.b0 * x + s.b1 * s.x1;
        y = y + s.b2 * s.x2;
        y = y - s.a1 * s.y1;
        y = y - s.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    float toGain (float dB) noexcept
    {
        // At or below -100 dB the gain is exactly 0; otherwise -2 dB, for example, gives 10^-0.1,
        // about 0.794.
        return dB > -100.0f ? powf (10.0f, dB * 0.05f) : 0.0f;
    }

    float clamp (float v) noexcept
    {
        return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }
}

void Chain::processBlock (const Settings& p, float* left, float* right, int numFrames) noexcept
{
    const unsigned int oldMode = _mm_getcsr();
    // Turns on flush-to-zero and denormals-are-zero for the block; the caller's mode comes back at
    // the end.
    _mm_setcsr (oldMode | 0x8040u);

    for (auto& channel : sections)
    {
        setPeak (channel[0], sampleRate, 100.0f, 0.8f, p.low);
        setPeak (channel[1], sampleRate, 1000.0f, 0.9f, p.mid);
        setPeak (channel[2], sampleRate, 8000.0f, 0.8f, p.high);
    }

    const float inputGain = toGain (p.input);
    const float outputGain = toGain (p.output);
    const float mix = p.mix * 0.01f;
    const float width = p.width * 0.01f;
    // N rescales so that full scale stays full scale: tanh(E * 1) * N is 1. At the default drive
    // of 6, E is 1.36.
    const float E = (p.drive * 0.06f) + 1.0f;
    const float N = 1.0f / tanhf (E);

    // The sections live in locals for the loop: the output pointers could otherwise alias them
    // and force every coefficient and history value through memory on every sample.
    Section s[2][3];

    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 3; ++b)
            s[c][b] = sections[c][b];

    for (int i = 0; i < numFrames; ++i)
    {
        const float L0 = left[i];
        const float R0 = right[i];

        float l = L0 * inputGain;
        float r = R0 * inputGain;

        l = processSample (s[0][0], l);
        l = processSample (s[0][1], l);
        l = processSample (s[0][2], l);

        r = processSample (s[1][0], r);
        r = processSample (s[1][1], r);
        r = processSample (s[1][2], r);

        l = tanhf (E * l) * N;
        r = tanhf (E * r) * N;

        const float mid = (r + l) * 0.5f;
        // At width 100 % wetL is l and wetR is r before the output gain; at 0 % both are mid.
        const float side = ((l - r) * 0.5f) * width;
        const float wetL = (side + mid) * outputGain;
        const float wetR = (mid - side) * outputGain;

        // A mix of 1 gives the wet sample and 0 gives the dry input L0.
        left[i] = clamp (((wetL - L0) * mix) + L0);
        right[i] = clamp (((wetR - R0) * mix) + R0);
    }

    // Without this write-back each block would restart from the history the sections had before
    // it.
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 3; ++b)
            sections[c][b] = s[c][b];

    _mm_setcsr (oldMode);
}

} // namespace baseline
