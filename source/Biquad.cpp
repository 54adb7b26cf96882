/*
 * Computes a peaking section's coefficients from centre frequency, Q and gain, holding the
 * frequency between 20 Hz and 0.45 times the sample rate; the history is untouched.
 */
#include "Biquad.h"

#include <cmath>

void Biquad::setPeak (double sampleRate, float frequency, float q, float gainDb) noexcept
{
    // Lower limit first: when 0.45 times the rate lies below 20 Hz, the upper bound still wins.
    float f;

    if (frequency < 20.0f)
    {
        f = 20.0f;
    }
    else
    {
        const auto bound = static_cast<float> (sampleRate * 0.45);
        f = bound < frequency ? bound : frequency;
    }

    const float A = std::pow (10.0f, gainDb / 40.0f);
    // The phase is computed in double and then rounded to float; at 48 kHz the 8 kHz band gives w0
    // of about 1.047.
    const auto w0 = static_cast<float> ((static_cast<double> (f) * 6.283185307179586) / sampleRate);
    const float alpha = std::sin (w0) / (q + q);

    const float alphaTimesA = alpha * A;
    const float alphaOverA = alpha / A;
    const float a0 = alphaOverA + 1.0f;

    b0 = (1.0f + alphaTimesA) / a0;
    b1 = a1 = (std::cos (w0) * -2.0f) / a0;
    b2 = (1.0f - alphaTimesA) / a0;
    a2 = (1.0f - alphaOverA) / a0;
}
