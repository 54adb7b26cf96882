#include "StereoChain.h"

#include <cmath>
#include <limits>

// Both channels share one SSE register where there is SSE2, unless a build asks for the scalar
// loop (the tests build it too, so that it stays exact).
#if (defined (__SSE2__) || defined (_M_X64)) && ! defined (BRELVATIK_SCALAR_CHAIN)
 #define BRELVATIK_PAIRED_CHANNELS 1
 #include <emmintrin.h>
#else
 #define BRELVATIK_PAIRED_CHANNELS 0
#endif

namespace brelvatik
{

double sanitiseSampleRate (double sampleRate) noexcept
{
    // A subnormal rate would read as zero under denormals-are-zero, which every block runs in.
    return (std::isnormal (sampleRate) && sampleRate > 0.0) ? sampleRate : fallbackSampleRate;
}

float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

void setBandGains (FilterBank& bank, double sampleRate, float lowDb, float midDb, float highDb) noexcept
{
    const float gains[numBands] { lowDb, midDb, highDb };

    for (auto& channel : bank)
        for (int band = 0; band < numBands; ++band)
            channel[band].setPeak (sampleRate, bandSpecs[band].frequency, bandSpecs[band].q, gains[band]);
}

void clearHistory (FilterBank& bank) noexcept
{
    for (auto& channel : bank)
        for (auto& section : channel)
            section.clearHistory();
}

ChainSettings makeChainSettings (float inputDb, float outputDb, float mixPercent,
                                 float widthPercent, float drivePercent) noexcept
{
    ChainSettings s;
    s.inputGain = decibelsToGain (inputDb);
    s.outputGain = decibelsToGain (outputDb);
    s.mix = mixPercent * 0.01f;
    s.width = widthPercent * 0.01f;
    s.drive = (drivePercent * 0.06f) + 1.0f;
    s.normaliser = 1.0f / std::tanh (s.drive);
    return s;
}

namespace
{
    inline float clampToUnit (float v) noexcept
    {
        return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }

    // A huge but finite sample is taken into the history like any other, and can leave it so
    // large that the next step overflows whatever comes in. Skipping frames would then skip every
    // frame from there on, so a channel whose sections overflow even on silence starts afresh.
   #if ! BRELVATIK_PAIRED_CHANNELS
    inline void restartIfStuck (Biquad (&channel)[numBands]) noexcept
    {
        const float y0 = channel[lowBand].peek (0.0f);
        const float y1 = channel[midBand].peek (y0);
        const float y2 = channel[highBand].peek (y1);

        if (! std::isfinite (y2))
            for (auto& section : channel)
                section.clearHistory();
    }
   #endif

    // A frame whose filters give no finite value has no wet value to mix: it counts as 0, so that
    // the dry part still comes through (all of it at mix 0). A dry sample that is no finite number
    // counts as 0 too. Rare, and kept out of line so that it costs the loop nothing.
    [[gnu::noinline, gnu::cold]] void writeFrameWithoutWet (float mix, float* left, float* right) noexcept
    {
        const float dryL = std::isfinite (*left) ? *left : 0.0f;
        const float dryR = std::isfinite (*right) ? *right : 0.0f;

        *left = clampToUnit (((0.0f - dryL) * mix) + dryL);
        *right = clampToUnit (((0.0f - dryR) * mix) + dryR);
    }

    /** Width, output gain, mix and clamp of one frame, from the saturated values l and r. */
    inline void writeFrame (const ChainSettings& s, float l, float r, float dryL, float dryR,
                            float& outL, float& outR) noexcept
    {
        const float mid = (r + l) * 0.5f;
        const float side = ((l - r) * 0.5f) * s.width;

        const float wetL = (side + mid) * s.outputGain;
        const float wetR = (mid - side) * s.outputGain;

        outL = clampToUnit (((wetL - dryL) * s.mix) + dryL);
        outR = clampToUnit (((wetR - dryR) * s.mix) + dryR);
    }

   #if BRELVATIK_PAIRED_CHANNELS
    // The two channels share one register: left in lane 0, right in lane 1, lanes 2 and 3 zero.
    // mulps, addps and subps round every lane exactly as mulss, addss and subss do, so each lane
    // computes the same bits as the scalar section, in half the instructions.
    struct SectionPair
    {
        __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    inline __m128 pack (float l, float r) noexcept { return _mm_setr_ps (l, r, 0.0f, 0.0f); }

    inline float rightLane (__m128 v) noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    inline SectionPair loadPair (const Biquad& l, const Biquad& r) noexcept
    {
        return { pack (l.b0, r.b0), pack (l.b1, r.b1), pack (l.b2, r.b2), pack (l.a1, r.a1),
                 pack (l.a2, r.a2), pack (l.x1, r.x1), pack (l.x2, r.x2), pack (l.y1, r.y1),
                 pack (l.y2, r.y2) };
    }

    inline void storeHistory (const SectionPair& p, Biquad& l, Biquad& r) noexcept
    {
        l.x1 = _mm_cvtss_f32 (p.x1);  r.x1 = rightLane (p.x1);
        l.x2 = _mm_cvtss_f32 (p.x2);  r.x2 = rightLane (p.x2);
        l.y1 = _mm_cvtss_f32 (p.y1);  r.y1 = rightLane (p.y1);
        l.y2 = _mm_cvtss_f32 (p.y2);  r.y2 = rightLane (p.y2);
    }

    // Biquad::peek and Biquad::push, lane by lane.
    inline __m128 peek (const SectionPair& p, __m128 x) noexcept
    {
        __m128 y = _mm_add_ps (_mm_mul_ps (p.b0, x), _mm_mul_ps (p.b1, p.x1));
        y = _mm_add_ps (y, _mm_mul_ps (p.b2, p.x2));
        y = _mm_sub_ps (y, _mm_mul_ps (p.a1, p.y1));
        y = _mm_sub_ps (y, _mm_mul_ps (p.a2, p.y2));
        return y;
    }

    inline void push (SectionPair& p, __m128 x, __m128 y) noexcept
    {
        p.x2 = p.x1;
        p.x1 = x;
        p.y2 = p.y1;
        p.y1 = y;
    }

    /** All ones in the lanes that hold a finite value: |v| < infinity fails for infinities and NaN. */
    inline __m128 finiteLanes (__m128 v) noexcept
    {
        const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        return _mm_cmplt_ps (_mm_and_ps (v, magnitudeMask), _mm_set1_ps (std::numeric_limits<float>::infinity()));
    }

    // restartIfStuck for both channels at once: the lanes whose sections overflow on silence
    // have their history cleared to +0, the others keep it bit for bit.
    // Rare, and kept out of line so that it costs the loop nothing.
    [[gnu::noinline, gnu::cold]] void restartIfStuck (SectionPair (&sections)[numBands]) noexcept
    {
        const __m128 y0 = peek (sections[lowBand], _mm_setzero_ps());
        const __m128 y1 = peek (sections[midBand], y0);
        const __m128 y2 = peek (sections[highBand], y1);
        const __m128 keep = finiteLanes (y2);

        for (auto& p : sections)
        {
            p.x1 = _mm_and_ps (p.x1, keep);
            p.x2 = _mm_and_ps (p.x2, keep);
            p.y1 = _mm_and_ps (p.y1, keep);
            p.y2 = _mm_and_ps (p.y2, keep);
        }
    }
   #endif
}

void processFrames (FilterBank& bank, const ChainSettings& settings,
                    float* left, float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // A local copy: as far as the compiler knows, a store to left or right could change the
    // settings, so it would reload them for every sample.
    const ChainSettings s = settings;

   #if BRELVATIK_PAIRED_CHANNELS
    // The sections live in locals (registers, mostly) for the block, for the same reason.
    SectionPair sections[numBands];

    for (int band = 0; band < numBands; ++band)
        sections[band] = loadPair (bank[0][band], bank[1][band]);

    auto& low = sections[lowBand];
    auto& mid = sections[midBand];
    auto& high = sections[highBand];

    const __m128 inputGain = _mm_set1_ps (s.inputGain);
    const __m128 drive = _mm_set1_ps (s.drive);

    for (int i = 0; i < numFrames; ++i)
    {
        const float dryL = left[i];
        const float dryR = right[i];

        const __m128 in = _mm_mul_ps (pack (dryL, dryR), inputGain);

        // The sections' outputs are computed first and recorded only when the frame is finite:
        // a non-finite value anywhere in a channel's filters shows in its last section's output.
        const __m128 v0 = peek (low, in);
        const __m128 v1 = peek (mid, v0);
        const __m128 v2 = peek (high, v1);

        if ((_mm_movemask_ps (finiteLanes (v2)) & 3) != 3)
        {
            writeFrameWithoutWet (s.mix, left + i, right + i);
            restartIfStuck (sections);
            continue;
        }

        push (low, in, v0);
        push (mid, v0, v1);
        push (high, v1, v2);

        // tanhf stays the C runtime's, one lane at a time.
        const __m128 driven = _mm_mul_ps (drive, v2);
        const float l = std::tanh (_mm_cvtss_f32 (driven)) * s.normaliser;
        const float r = std::tanh (rightLane (driven)) * s.normaliser;

        writeFrame (s, l, r, dryL, dryR, left[i], right[i]);
    }

    for (int band = 0; band < numBands; ++band)
        storeHistory (sections[band], bank[0][band], bank[1][band]);
   #else
    auto& fl = bank[0];
    auto& fr = bank[1];

    for (int i = 0; i < numFrames; ++i)
    {
        const float dryL = left[i];
        const float dryR = right[i];

        const float inL = dryL * s.inputGain;
        const float inR = dryR * s.inputGain;

        // The sections' outputs are computed first and recorded only when the frame is finite:
        // a non-finite value anywhere in a channel's filters shows in its last section's output.
        const float l0 = fl[lowBand].peek (inL);
        const float l1 = fl[midBand].peek (l0);
        const float l2 = fl[highBand].peek (l1);
        const float r0 = fr[lowBand].peek (inR);
        const float r1 = fr[midBand].peek (r0);
        const float r2 = fr[highBand].peek (r1);

        if (! (std::isfinite (l2) && std::isfinite (r2)))
        {
            writeFrameWithoutWet (s.mix, left + i, right + i);
            restartIfStuck (fl);
            restartIfStuck (fr);
            continue;
        }

        fl[lowBand].push (inL, l0);
        fl[midBand].push (l0, l1);
        fl[highBand].push (l1, l2);
        fr[lowBand].push (inR, r0);
        fr[midBand].push (r0, r1);
        fr[highBand].push (r1, r2);

        const float l = std::tanh (s.drive * l2) * s.normaliser;
        const float r = std::tanh (s.drive * r2) * s.normaliser;

        writeFrame (s, l, r, dryL, dryR, left[i], right[i]);
    }
   #endif
}

} // namespace brelvatik
