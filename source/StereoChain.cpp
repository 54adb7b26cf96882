#include "StereoChain.h"

#include <cmath>

namespace brelvatik
{

double sanitiseSampleRate (double sampleRate) noexcept
{
    return (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : fallbackSampleRate;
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
    inline void restartIfStuck (Biquad (&channel)[numBands]) noexcept
    {
        const float y0 = channel[lowBand].peek (0.0f);
        const float y1 = channel[midBand].peek (y0);
        const float y2 = channel[highBand].peek (y1);

        if (! std::isfinite (y2))
            for (auto& section : channel)
                section.clearHistory();
    }
}

void processFrames (FilterBank& bank, const ChainSettings& s,
                    float* left, float* right, int numFrames) noexcept
{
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
            left[i] = 0.0f;
            right[i] = 0.0f;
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

        const float mid = (r + l) * 0.5f;
        const float side = ((l - r) * 0.5f) * s.width;

        const float wetL = (side + mid) * s.outputGain;
        const float wetR = (mid - side) * s.outputGain;

        left[i] = clampToUnit (((wetL - dryL) * s.mix) + dryL);
        right[i] = clampToUnit (((wetR - dryR) * s.mix) + dryR);
    }
}

} // namespace brelvatik
