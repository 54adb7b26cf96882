#pragma once

// A second model of the effect's arithmetic, written independently of the plug-in's sources and
// sharing no code with them, so that tests can hold the real processor to it bit for bit. By
// default it is the plain chain, without the plug-in's guards: a non-finite sample goes into the
// filter history like any other, and any sample rate above zero is taken as it is. A Chain with
// `guarded` set follows the plug-in's rule for a frame that its filters cannot give a finite
// value for (see Chain::processBlock).
//
// Compile it as the plug-in is compiled, without floating-point contraction.

#include <math.h>
#include <xmmintrin.h>

namespace reference
{

// The maths functions see their arguments through volatile copies: a call whose arguments the
// compiler can see could be evaluated at build time, with rounding that need not match the C
// runtime's, and the model must use the runtime's functions just as the plug-in does.
inline float rtPowf (float x, float y)  { volatile float vx = x, vy = y; return ::powf (vx, vy); }
inline float rtSinf (float x)           { volatile float vx = x; return ::sinf (vx); }
inline float rtCosf (float x)           { volatile float vx = x; return ::cosf (vx); }
inline float rtTanhf (float x)          { volatile float vx = x; return ::tanhf (vx); }

struct Section
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void setPeak (double sampleRate, float frequency, float q, float gainDb)
    {
        float f;

        if (frequency < 20.0f)
        {
            f = 20.0f;
        }
        else
        {
            const float upper = static_cast<float> (sampleRate * 0.45);
            f = upper < frequency ? upper : frequency;
        }

        const float A = rtPowf (10.0f, gainDb / 40.0f);
        const float w0 = static_cast<float> ((static_cast<double> (f) * 6.283185307179586) / sampleRate);
        const float alpha = rtSinf (w0) / (q + q);
        const float alphaA = alpha * A;
        const float alphaOverA = alpha / A;
        const float a0 = alphaOverA + 1.0f;

        b0 = (1.0f + alphaA) / a0;
        const float c = (rtCosf (w0) * -2.0f) / a0;
        b1 = c;
        a1 = c;
        b2 = (1.0f - alphaA) / a0;
        a2 = (1.0f - alphaOverA) / a0;
    }

    float processSample (float x)
    {
        float y = b0 * x + b1 * x1;
        y = y + b2 * x2;
        y = y - a1 * y1;
        y = y - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clearHistory() { x1 = x2 = y1 = y2 = 0.0f; }
};

/** The eight parameter values in their own units (decibels or percent). */
struct Params
{
    float input = 0.0f;
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float drive = 6.0f;
    float width = 100.0f;
    float mix = 100.0f;
    float output = 0.0f;
};

inline float decibelsToGain (float dB)
{
    return dB > -100.0f ? rtPowf (10.0f, dB * 0.05f) : 0.0f;
}

inline float clamp (float v)
{
    return v < -1.0f ? -1.0f : (1.0f < v ? 1.0f : v);
}

inline bool isFinite (float v)
{
    return v == v && v - v == 0.0f;
}

inline float mixFactor (const Params& p) { return p.mix * 0.01f; }

/** The output of a frame that has no wet value: 0 takes the wet value's place in the mix, and a
    dry sample that is no finite number counts as 0. Call it inside a block's floating-point mode
    (flush-to-zero and denormals-are-zero). */
inline float outputWithoutWet (float mix, float dry)
{
    const float d = isFinite (dry) ? dry : 0.0f;
    return clamp (((0.0f - d) * mix) + d);
}

/** outputWithoutWet for both samples of one frame, in a block's floating-point mode of its own. */
inline void writeFrameWithoutWet (const Params& p, float& left, float& right)
{
    const unsigned int savedMode = _mm_getcsr();
    _mm_setcsr (savedMode | 0x8040u);

    const float mix = mixFactor (p);
    left = outputWithoutWet (mix, left);
    right = outputWithoutWet (mix, right);

    _mm_setcsr (savedMode);
}

struct Chain
{
    double sampleRate = 44100.0;
    Section filters[2][3];

    /** With this set, a frame whose last section gives no finite value on either channel is
        written by outputWithoutWet and leaves every section as it was before the frame; then each
        channel whose sections, fed one sample of silence, give no finite value either is cleared. */
    bool guarded = false;

    /** How often the guard has acted: frames written without a wet value, channels cleared. */
    int framesWithoutWet = 0;
    int channelsCleared = 0;

    static constexpr float frequencies[3] { 100.0f, 1000.0f, 8000.0f };
    static constexpr float qs[3] { 0.8f, 0.9f, 0.8f };

    void updateFilters (const Params& p)
    {
        const float gains[3] { p.low, p.mid, p.high };

        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 3; ++b)
                filters[c][b].setPeak (sampleRate, frequencies[b], qs[b], gains[b]);
    }

    void prepare (double rate, const Params& p)
    {
        sampleRate = rate > 0.0 ? rate : 44100.0;

        for (auto& channel : filters)
            for (auto& s : channel)
                s.clearHistory();

        updateFilters (p);
    }

    /** One audio block of a stereo pair, in place, with flush-to-zero and denormals-are-zero on. */
    void processBlock (const Params& p, float* left, float* right, int numFrames)
    {
        const unsigned int savedMode = _mm_getcsr();
        _mm_setcsr (savedMode | 0x8040u);

        updateFilters (p);

        const float inputGain = decibelsToGain (p.input);
        const float outputGain = decibelsToGain (p.output);
        const float mix = mixFactor (p);
        const float width = p.width * 0.01f;
        const float E = (p.drive * 0.06f) + 1.0f;
        const float N = 1.0f / rtTanhf (E);

        for (int i = 0; i < numFrames; ++i)
        {
            const float L0 = left[i];
            const float R0 = right[i];
            float v[2] { L0 * inputGain, R0 * inputGain };

            Section before[2][3];

            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < 3; ++b)
                    before[c][b] = filters[c][b];

            for (int c = 0; c < 2; ++c)
                for (auto& section : filters[c])
                    v[c] = section.processSample (v[c]);

            if (guarded && ! (isFinite (v[0]) && isFinite (v[1])))
            {
                for (int c = 0; c < 2; ++c)
                {
                    float silence = 0.0f;

                    for (int b = 0; b < 3; ++b)
                    {
                        filters[c][b] = before[c][b];
                        Section probe = before[c][b];
                        silence = probe.processSample (silence);
                    }

                    if (! isFinite (silence))
                    {
                        for (auto& section : filters[c])
                            section.clearHistory();

                        ++channelsCleared;
                    }
                }

                ++framesWithoutWet;

                left[i] = outputWithoutWet (mix, L0);
                right[i] = outputWithoutWet (mix, R0);
                continue;
            }

            const float l = rtTanhf (E * v[0]) * N;
            const float r = rtTanhf (E * v[1]) * N;
            const float mid = (r + l) * 0.5f;
            const float side = ((l - r) * 0.5f) * width;
            const float wetL = (side + mid) * outputGain;
            const float wetR = (mid - side) * outputGain;

            left[i] = clamp (((wetL - L0) * mix) + L0);
            right[i] = clamp (((wetR - R0) * mix) + R0);
        }

        _mm_setcsr (savedMode);
    }
};

} // namespace reference
