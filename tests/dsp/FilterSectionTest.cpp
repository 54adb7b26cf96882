/*
 * Checks the plug-in's peaking sections (Biquad) and brelvatik::setBandGains, which fills a
 * FilterBank indexed by channel and then band. Some tests check properties of the coefficients,
 * such as pass-through, the zero-gain symmetry, the shared coefficients across channels and the
 * centre clamp. Others check the section's frequency response, and one compares every coefficient
 * bit for bit against the independent reference::Section model. The helpers recover a section's
 * centre and its magnitude from its five coefficients alone, so the tests do not depend on how
 * Biquad computes them.
 */
#include "ReferenceChain.h"
#include "StereoChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

using brelvatik::FilterBank;

namespace
{

constexpr double pi = 3.141592653589793;

bool sameCoefficients (const Biquad& s, const Biquad& t)
{
    // Compares b0 through a2 as 20 raw bytes, so it requires the five coefficients to lie next to
    // each other in that order; +0 and -0 count as different.
    return std::memcmp (&s.b0, &t.b0, 5 * sizeof (float)) == 0;
}

// Recovers the section's centre (radians per sample) from its coefficients, using only the
// peaking-filter formulas: a2 = (1 - alpha/A) / (1 + alpha/A), a1 = -2 cos w0 / (1 + alpha/A),
// alpha = sin w0 / 2Q.
double centreOf (const Biquad& s, double q, double gainDb)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    // Inverts a2 = (1 - x) / (1 + x) to get x = alpha/A, which is exact in double apart from the
    // float rounding of a2.
    const double alphaOverA = (1.0 - s.a2) / (1.0 + s.a2);
    const double cosW0 = -s.a1 * (1.0 + alphaOverA) / 2.0;
    // Since alpha = x * A, sin w0 = 2Q * alpha; atan2 then returns w0 in (0, pi) without dividing
    // by cos w0.
    const double sinW0 = 2.0 * q * alphaOverA * A;
    return std::atan2 (sinW0, cosW0);
}

double magnitudeAt (const Biquad& s, double w)
{
    // This is z^-1 = e^(-jw) on the unit circle: w = 0 evaluates the response at DC and w = pi at
    // Nyquist.
    const std::complex<double> z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return std::abs ((double (s.b0) + double (s.b1) * z1 + double (s.b2) * z2)
                     / (1.0 + double (s.a1) * z1 + double (s.a2) * z2));
}

} // namespace

TEST (FilterSection, PassThroughReturnsAndRecordsItsInput)
{
    Biquad s;
    // The inputs include a value near float's maximum and a very small one: a default section must
    // return each one with the same bits, not just an equal value.
    const float inputs[] { 0.25f, -3.0e38f, 1.0e-30f, -1.5f };
    float previous = 0.0f;

    for (const float x : inputs)
    {
        const float y = s.processSample (x);
        EXPECT_EQ (std::memcmp (&y, &x, sizeof y), 0) << x;
        EXPECT_EQ (s.x1, x);
        EXPECT_EQ (s.y1, x);
        // The history shifts by one sample per call, so x2 and y2 hold the previous input, or 0 on
        // the first call.
        EXPECT_EQ (s.x2, previous);
        EXPECT_EQ (s.y2, previous);
        previous = x;
    }
}

TEST (FilterSection, ZeroDecibelsGivesUnityB0AndMatchingPairs)
{
    // At 40 Hz every centre is clamped (to 18 Hz, see below), and the zero-gain identities must
    // hold there too.
    for (const double rate : { 40.0, 16000.0, 44100.0, 48000.0, 96000.0 })
    {
        FilterBank bank;
        brelvatik::setBandGains (bank, rate, 0.0f, 0.0f, 0.0f);

        for (const auto& channel : bank)
            for (const auto& s : channel)
            {
                // At 0 dB, A = 1, so alpha*A equals alpha/A; this gives b0 = (1 + alpha) / (1 +
                // alpha) = 1 exactly, b2 equal to a2, and b1 and a1 from one value.
                EXPECT_EQ (s.b0, 1.0f) << rate;
                EXPECT_EQ (s.b1, s.a1) << rate;
                EXPECT_EQ (s.b2, s.a2) << rate;
            }
    }
}

TEST (FilterSection, WorkedExamples)
{
    FilterBank bank;

    brelvatik::setBandGains (bank, 44100.0, 0.0f, 6.0f, 0.0f);
    const Biquad& mid = bank[1][brelvatik::midBand];
    EXPECT_NEAR (mid.b0, 1.05264, 5.0e-6);
    EXPECT_NEAR (mid.b1, -1.87502, 5.0e-6);
    EXPECT_EQ (mid.a1, mid.b1);
    EXPECT_NEAR (mid.b2, 0.841572, 5.0e-7);
    EXPECT_NEAR (mid.a2, 0.894214, 5.0e-7);

    // The second call overwrites the same bank; a cut gives b0 below 1.
    brelvatik::setBandGains (bank, 48000.0, 0.0f, 0.0f, -18.0f);
    const Biquad& high = bank[0][brelvatik::highBand];
    EXPECT_NEAR (high.b0, 0.472006, 5.0e-7);
    EXPECT_NEAR (high.b1, -0.395962, 5.0e-7);
    EXPECT_EQ (high.a1, high.b1);
    EXPECT_NEAR (high.b2, 0.319918, 5.0e-7);
    EXPECT_NEAR (high.a2, -0.208076, 5.0e-7);
}

TEST (FilterSection, BothChannelsOfABandShareCoefficientsAndSetPeakKeepsHistory)
{
    FilterBank bank;

    for (auto& channel : bank)
        for (auto& s : channel)
        {
            // Nonzero history is planted first, so setBandGains must change only the coefficients
            // and leave filter state alone.
            s.x1 = 0.1f; s.x2 = -0.2f; s.y1 = 0.3f; s.y2 = -0.4f;
        }

    brelvatik::setBandGains (bank, 48000.0, -7.5f, 3.2f, 11.1f);

    for (int band = 0; band < brelvatik::numBands; ++band)
    {
        EXPECT_TRUE (sameCoefficients (bank[0][band], bank[1][band])) << band;

        for (const auto& channel : bank)
        {
            EXPECT_EQ (channel[band].x1, 0.1f);
            EXPECT_EQ (channel[band].x2, -0.2f);
            EXPECT_EQ (channel[band].y1, 0.3f);
            EXPECT_EQ (channel[band].y2, -0.4f);
        }
    }

    // A band with gain is no longer pass-through, and each band follows its own gain.
    EXPECT_LT (bank[0][brelvatik::lowBand].b0, 1.0f);
    EXPECT_GT (bank[0][brelvatik::highBand].b0, 1.0f);
}

// Each band's centre is lowered to 0.45 times the rate when it lies above that, and a bound below
// 20 Hz still wins over the 20 Hz floor.
TEST (FilterSection, CentreIsClampedToTheRateBound)
{
    struct Case { double rate; int band; float expectedHz; };

    // Example: 17777 * 0.45 = 7999.65 lies below 8000 and wins, while 17778 * 0.45 = 8000.1 leaves
    // 8000. At 40 Hz the bound of 18 Hz beats the floor in all three bands.
    const Case cases[] {
        { 16000.0, brelvatik::highBand, 7200.0f },
        { 11025.0, brelvatik::highBand, 4961.25f },
        { 17777.0, brelvatik::highBand, static_cast<float> (17777.0 * 0.45) },
        { 17778.0, brelvatik::highBand, 8000.0f },
        { 16000.0, brelvatik::midBand, 1000.0f },
        { 2222.0, brelvatik::midBand, static_cast<float> (2222.0 * 0.45) },
        { 2223.0, brelvatik::midBand, 1000.0f },
        { 222.0, brelvatik::lowBand, static_cast<float> (222.0 * 0.45) },
        { 223.0, brelvatik::lowBand, 100.0f },
        { 200.0, brelvatik::lowBand, 90.0f },
        { 200.0, brelvatik::highBand, 90.0f },
        { 40.0, brelvatik::lowBand, 18.0f },
        { 40.0, brelvatik::midBand, 18.0f },
        { 40.0, brelvatik::highBand, 18.0f },
        { 96000.0, brelvatik::highBand, 8000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, band " << c.band);

        const float gainDb = 6.0f;
        FilterBank bank;
        brelvatik::setBandGains (bank, c.rate, gainDb, gainDb, gainDb);
        const Biquad& s = bank[0][c.band];
        const double q = brelvatik::bandSpecs[c.band].q;

        const double expectedW0 = 2.0 * pi * double (c.expectedHz) / c.rate;
        EXPECT_NEAR (centreOf (s, q, gainDb), expectedW0, 1.0e-5 * expectedW0);

        // When the bound wins, w0 = 2 pi * 0.45 = 0.9 pi exactly; otherwise it lies below that.
        if (c.expectedHz < static_cast<float> (c.rate * 0.45))
            EXPECT_LT (expectedW0, 0.9 * pi);
        else
            EXPECT_NEAR (expectedW0, 0.9 * pi, 1.0e-6);

        // Above the 20 Hz floor the clamped section is exactly the section set for that centre.
        if (c.expectedHz >= 20.0f)
        {
            // Only centres of 20 Hz or more get here, since an explicit 18 Hz request would meet
            // the 20 Hz floor.
            Biquad explicitCentre;
            explicitCentre.setPeak (c.rate, c.expectedHz, brelvatik::bandSpecs[c.band].q, gainDb);
            EXPECT_TRUE (sameCoefficients (s, explicitCentre));
        }
    }
}

TEST (FilterSection, ResponseIsTheGainAtTheCentreAndUnityAtDc)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (const float gainDb : { -18.0f, -6.0f, 6.0f, 18.0f })
        {
            FilterBank bank;
            brelvatik::setBandGains (bank, rate, gainDb, gainDb, gainDb);

            for (int band = 0; band < brelvatik::numBands; ++band)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << gainDb << " dB, band " << band);
                const Biquad& s = bank[0][band];
                // At 44.1 and 96 kHz every band's centre lies below 0.45 times the rate, so the
                // unclamped frequency is the real centre.
                const double w0 = 2.0 * pi * double (brelvatik::bandSpecs[band].frequency) / rate;

                EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (s, w0)), gainDb, 0.01);
                // Far from the centre the response returns to 0 dB, within what coefficients
                // rounded to 32 bits allow (the low band sits close to DC at 96 kHz).
                EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (s, 0.0)), 0.0, 0.05);
                EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (s, pi)), 0.0, 0.05);
            }
        }
}

TEST (FilterSection, CoefficientsAreBitIdenticalToTheModel)
{
    // The volatile arrays keep the rates and gains as runtime values, matching the model's
    // volatile arguments, so that neither side is folded at build time.
    volatile double rates[] { 40.0, 200.0, 2222.0, 8000.0, 11025.0, 16000.0, 22050.0,
                              44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    volatile float gains[] { -18.0f, -17.9f, -6.3f, -0.1f, 0.0f, 0.1f, 2.5f, 6.0f, 12.7f, 18.0f };

    for (const double rate : rates)
        for (const float gainDb : gains)
            for (int band = 0; band < brelvatik::numBands; ++band)
            {
                Biquad s;
                s.setPeak (rate, brelvatik::bandSpecs[band].frequency, brelvatik::bandSpecs[band].q, gainDb);

                reference::Section r;
                // Bit equality also requires bandSpecs to carry the same frequencies and Q values
                // as the model's arrays.
                r.setPeak (rate, reference::Chain::frequencies[band], reference::Chain::qs[band], gainDb);

                EXPECT_EQ (std::memcmp (&s.b0, &r.b0, 5 * sizeof (float)), 0)
                    << rate << " Hz, " << gainDb << " dB, band " << band;
            }
}
