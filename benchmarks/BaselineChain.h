#pragma once

// The chain's arithmetic written out as plainly as it can be: one scalar step per sample and
// section, coefficients recomputed every block, parameters as plain floats. No JUCE, no parameter
// store, no guard against non-finite frames. The benchmarks measure the processor against it.
namespace baseline
{

struct Section
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

/** The eight parameter values in their own units, as the store would hold them. */
struct Settings
{
    float input = 0.0f, low = 0.0f, mid = 0.0f, high = 0.0f;
    float drive = 6.0f, width = 100.0f, mix = 100.0f, output = 0.0f;
};

struct Chain
{
    double sampleRate = 44100.0;
    Section sections[2][3];

    /** One block in place, as the processor does it: FTZ/DAZ on, coefficients, then every frame. */
    void processBlock (const Settings& settings, float* left, float* right, int numFrames) noexcept;
};

} // namespace baseline
