#pragma once

#include "Biquad.h"

// The effect's arithmetic on plain arrays, with no JUCE: the filter bank and the per-sample chain.
namespace brelvatik
{

enum Band { lowBand, midBand, highBand, numBands };
constexpr int numChannels = 2;

using FilterBank = Biquad[numChannels][numBands];

struct BandSpec
{
    float frequency;
    float q;
};

constexpr BandSpec bandSpecs[numBands] { { 100.0f, 0.8f }, { 1000.0f, 0.9f }, { 8000.0f, 0.8f } };

/** The rate used when the host gives none that can be used: one that is not a finite, normal
    number above zero (zero, negative, subnormal, NaN or infinite). */
constexpr double fallbackSampleRate = 44100.0;

double sanitiseSampleRate (double sampleRate) noexcept;

/** 10^(dB * 0.05) above -100 dB, else 0 (NaN included). */
float decibelsToGain (float decibels) noexcept;

/** Recomputes all six sections for the three band gains (decibels); the history stays. */
void setBandGains (FilterBank& bank, double sampleRate, float lowDb, float midDb, float highDb) noexcept;

void clearHistory (FilterBank& bank) noexcept;

/** The values that hold for one block, derived from the parameters in their own units. */
struct ChainSettings
{
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float mix = 1.0f;
    float width = 1.0f;
    float drive = 1.0f;      // E
    float normaliser = 1.0f; // N = 1 / tanh (E)
};

ChainSettings makeChainSettings (float inputDb, float outputDb, float mixPercent,
                                 float widthPercent, float drivePercent) noexcept;

/** Runs the chain in place over n frames of a stereo pair.

    A frame whose filter outputs would not be finite (a NaN or infinite input, or a finite one that
    overflows on the way) leaves the filter history as it was, so it disturbs nothing beyond
    itself; its wet value counts as 0 on both channels and is mixed with the dry sample as usual,
    ((0 - dry) * mix) + dry, clamped, with a dry sample that is no finite number counting as 0.
    The one exception to the history rule: a channel whose history has grown so large (from an
    earlier huge sample) that it overflows even on silence is cleared. Every other frame is
    computed exactly. */
void processFrames (FilterBank& bank, const ChainSettings& settings,
                    float* left, float* right, int numFrames) noexcept;

} // namespace brelvatik
