/*
 * Checks the per-block values that makeChainSettings derives from percent and decibel parameters,
 * and the decibel floor of decibelsToGain. Drive maps a percent p to E = 1 + 0.06p with normaliser
 * N = 1 / tanh(E), and mix and width scale percent by 0.01.
 */
#include "StereoChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using brelvatik::makeChainSettings;

namespace
{
// Runtime copies of the arguments, so that nothing is folded at build time.
volatile float zero = 0.0f;
volatile float hundred = 100.0f;
} // namespace

TEST (BlockSettings, DriveSetsSaturatorTermAndNormaliser)
{
    const auto none = makeChainSettings (zero, zero, hundred, hundred, zero);
    EXPECT_EQ (none.drive, 1.0f);
    // At drive 0, E = 0 * 0.06 + 1 = 1, so N = 1 / tanh(1) ≈ 1.313035.
    EXPECT_NEAR (none.normaliser, 1.313035, 1.0e-6);

    const auto standard = makeChainSettings (zero, zero, hundred, hundred, 6.0f);
    // At drive 6, E = 6 * 0.06 + 1 = 1.36 and N = 1 / tanh(1.36) ≈ 1.141.
    EXPECT_NEAR (standard.drive, 1.36, 1.0e-6);
    EXPECT_NEAR (standard.normaliser, 1.141, 1.0e-3);
    // tanh(E x) * N has slope E * N at x = 0, so quiet signals are boosted by about 1.36 * 1.141.
    EXPECT_NEAR (standard.drive * standard.normaliser, 1.552, 1.0e-3); // small-signal gain

    const auto full = makeChainSettings (zero, zero, hundred, hundred, hundred);
    EXPECT_EQ (full.drive, 7.0f);

    // The normaliser brings an input of 1 out of the saturator at 1, whatever the drive.
    for (const float drive : { 0.0f, 6.0f, 37.3f, 100.0f })
    {
        const auto s = makeChainSettings (zero, zero, hundred, hundred, drive);
        EXPECT_NEAR (std::tanh (s.drive * 1.0f) * s.normaliser, 1.0f, 2.0e-7f) << drive;
    }
}

TEST (BlockSettings, MixAndWidthFactorsAreExactAtTheirMarks)
{
    const auto off = makeChainSettings (zero, zero, zero, zero, zero);
    EXPECT_EQ (off.mix, 0.0f);
    EXPECT_EQ (off.width, 0.0f);

    const auto unity = makeChainSettings (zero, zero, hundred, hundred, zero);
    EXPECT_EQ (unity.mix, 1.0f);
    EXPECT_EQ (unity.width, 1.0f);

    const auto wide = makeChainSettings (zero, zero, 50.0f, 200.0f, zero);
    EXPECT_EQ (wide.width, 2.0f);
    // 0.01f is not exactly a hundredth, so 50 * 0.01f is checked within a tolerance, while 200 *
    // 0.01f rounds to exactly 2.
    EXPECT_NEAR (wide.mix, 0.5f, 1.0e-7f);
}

TEST (BlockSettings, DecibelsToGain)
{
    EXPECT_EQ (brelvatik::decibelsToGain (zero), 1.0f);
    // 6 dB gives 10^(6 * 0.05) = 10^0.3 ≈ 1.995262.
    EXPECT_NEAR (brelvatik::decibelsToGain (6.0f), 1.995262f, 1.0e-6f);
    EXPECT_NEAR (brelvatik::decibelsToGain (-24.0f), 0.0630957f, 1.0e-7f);
    EXPECT_NEAR (brelvatik::decibelsToGain (24.0f), 15.848932f, 1.0e-5f);
    EXPECT_GT (brelvatik::decibelsToGain (-99.9f), 0.0f);

    // The floor is tested strictly, and NaN fails the test.
    EXPECT_EQ (brelvatik::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (brelvatik::decibelsToGain (-1000.0f), 0.0f);
    EXPECT_EQ (brelvatik::decibelsToGain (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // Both gains go through decibelsToGain, so they match bit for bit.
    const auto s = makeChainSettings (-24.0f, 12.0f, hundred, hundred, zero);
    EXPECT_EQ (s.inputGain, brelvatik::decibelsToGain (-24.0f));
    EXPECT_EQ (s.outputGain, brelvatik::decibelsToGain (12.0f));
}
