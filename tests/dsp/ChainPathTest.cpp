// processFrames against the model, frame by frame and bit for bit. This file is built twice: with
// the channels paired in one SSE register (the shipped loop) and with BRELVATIK_SCALAR_CHAIN.

#include "ReferenceChain.h"
#include "StereoChain.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
struct PathCase
{
    double sampleRate;
    reference::Params params;
};

void runProduction (brelvatik::FilterBank& bank, double rate, const reference::Params& p,
                    float* left, float* right, int numFrames)
{
    const unsigned int savedMode = _mm_getcsr();
    _mm_setcsr (savedMode | 0x8040u);

    brelvatik::setBandGains (bank, rate, p.low, p.mid, p.high);
    const auto settings = brelvatik::makeChainSettings (p.input, p.output, p.mix, p.width, p.drive);
    brelvatik::processFrames (bank, settings, left, right, numFrames);

    _mm_setcsr (savedMode);
}

class ChainPath : public ::testing::TestWithParam<PathCase> {};
} // namespace

TEST_P (ChainPath, MatchesTheModelBitForBit)
{
    const auto& c = GetParam();
    constexpr int blockSize = 97;
    constexpr int numBlocks = 40;

    auto left = testsignal::noise (blockSize * numBlocks, 11);
    auto right = testsignal::noise (blockSize * numBlocks, 23);
    auto expectedLeft = left, expectedRight = right;

    brelvatik::FilterBank bank;
    brelvatik::clearHistory (bank);
    reference::Chain model;
    model.prepare (c.sampleRate, c.params);

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto offset = static_cast<std::size_t> (b * blockSize);
        runProduction (bank, c.sampleRate, c.params, left.data() + offset, right.data() + offset, blockSize);
        model.processBlock (c.params, expectedLeft.data() + offset, expectedRight.data() + offset, blockSize);
    }

    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (testsignal::toBits (left[i]), testsignal::toBits (expectedLeft[i])) << "left frame " << i;
        ASSERT_EQ (testsignal::toBits (right[i]), testsignal::toBits (expectedRight[i])) << "right frame " << i;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int band = 0; band < 3; ++band)
        {
            const auto& s = bank[ch][band];
            const auto& m = model.filters[ch][band];
            EXPECT_EQ (testsignal::toBits (s.y1), testsignal::toBits (m.y1)) << ch << "/" << band;
            EXPECT_EQ (testsignal::toBits (s.y2), testsignal::toBits (m.y2)) << ch << "/" << band;
        }
}

namespace
{
reference::Params settings (float input, float low, float mid, float high, float drive,
                            float width, float mix, float output)
{
    return { input, low, mid, high, drive, width, mix, output };
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Settings, ChainPath, ::testing::Values (
    PathCase { 44100.0, settings (0, 0, 0, 0, 6, 100, 100, 0) },
    PathCase { 48000.0, settings (12, 18, -18, 9, 100, 200, 50, -6) },
    PathCase { 96000.0, settings (-24, -18, 18, -18, 0, 0, 0, 12) },
    PathCase { 16000.0, settings (24, 6.5f, -3.2f, 18, 42, 150, 73.4f, -24) }));

TEST (ChainPathNonFinite, AFrameThatCannotBeFilteredIsSilentAndLeavesTheHistory)
{
    // Frame 50 carries a NaN on the left, frame 120 a huge value on the right that the input gain
    // overflows: both come out as 0,0; every other frame equals the model run without them.
    const reference::Params p { 24, 6, -3, 9, 40, 150, 80, -3 };
    constexpr int numFrames = 300;

    auto left = testsignal::noise (numFrames, 5);
    auto right = testsignal::noise (numFrames, 9);
    std::vector<float> cleanLeft, cleanRight;

    for (int i = 0; i < numFrames; ++i)
        if (i != 50 && i != 120)
        {
            cleanLeft.push_back (left[(std::size_t) i]);
            cleanRight.push_back (right[(std::size_t) i]);
        }

    left[50] = std::numeric_limits<float>::quiet_NaN();
    right[120] = 3.0e38f;

    brelvatik::FilterBank bank;
    runProduction (bank, 48000.0, p, left.data(), right.data(), numFrames);

    reference::Chain model;
    model.prepare (48000.0, p);
    model.processBlock (p, cleanLeft.data(), cleanRight.data(), (int) cleanLeft.size());

    for (int i = 0, k = 0; i < numFrames; ++i)
    {
        if (i == 50 || i == 120)
        {
            EXPECT_EQ (testsignal::toBits (left[(std::size_t) i]), 0u) << i;
            EXPECT_EQ (testsignal::toBits (right[(std::size_t) i]), 0u) << i;
            continue;
        }

        ASSERT_EQ (testsignal::toBits (left[(std::size_t) i]), testsignal::toBits (cleanLeft[(std::size_t) k])) << i;
        ASSERT_EQ (testsignal::toBits (right[(std::size_t) i]), testsignal::toBits (cleanRight[(std::size_t) k])) << i;
        ++k;
    }
}
