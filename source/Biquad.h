#pragma once

// One second-order peaking section in direct form I. No JUCE: it runs on plain floats.
//
// Every product and sum is rounded to 32 bits in the order written below; the translation unit
// that includes this header is compiled without floating-point contraction, so no fused
// multiply-add can change a result.
struct Biquad
{
    // Coefficients, already divided by a0. a1 and a2 keep the sign they have in the denominator
    // 1 + a1 z^-1 + a2 z^-2 and are subtracted in the difference equation.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // The section's last two inputs and outputs.
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    /** Sets the peaking-filter coefficients for a centre frequency, Q and gain in decibels.
        The history is left as it is. */
    void setPeak (double sampleRate, float frequency, float q, float gainDb) noexcept;

    /** One step of the difference equation: returns the output and records x and y. */
    float processSample (float x) noexcept
    {
        const float y = peek (x);
        push (x, y);
        return y;
    }

    /** The output for x, without touching the history. */
    float peek (float x) const noexcept
    {
        float y = b0 * x + b1 * x1;
        y = y + b2 * x2;
        y = y - a1 * y1;
        y = y - a2 * y2;
        return y;
    }

    /** Records an input and the output that peek() gave for it. */
    void push (float x, float y) noexcept
    {
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }

    void clearHistory() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
};
