// processFrames against the model, frame by frame and bit for bit. This file is built twice: with
// the channels paired in one SSE register (the shipped loop) and with BRELVATIK_SCALAR_CHAIN.

#include "ReferenceChain.h"
#include "StereoChain.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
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

/** Output and the whole filter history, bit for bit against the model's. */
void expectModelBits (const std::vector<float>& left, const std::vector<float>& right,
                      const std::vector<float>& expectedLeft, const std::vector<float>& expectedRight,
                      const brelvatik::FilterBank& bank, const reference::Chain& model)
{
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

            for (const auto& [a, e] : { std::make_pair (s.x1, m.x1), std::make_pair (s.x2, m.x2),
                                        std::make_pair (s.y1, m.y1), std::make_pair (s.y2, m.y2) })
                EXPECT_EQ (testsignal::toBits (a), testsignal::toBits (e)) << ch << "/" << band;
        }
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

    expectModelBits (left, right, expectedLeft, expectedRight, bank, model);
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

TEST (ChainPathNonFinite, AFrameThatCannotBeFilteredKeepsItsDryPartAndLeavesTheHistory)
{
    // Frame 50 carries a NaN on the left, frame 120 a huge value on the right that the input gain
    // overflows: both are mixed without a wet value; every other frame equals the model run
    // without them.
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
    auto expectedLeft = left, expectedRight = right;

    brelvatik::FilterBank bank;
    runProduction (bank, 48000.0, p, left.data(), right.data(), numFrames);

    reference::Chain model;
    model.prepare (48000.0, p);
    model.processBlock (p, cleanLeft.data(), cleanRight.data(), (int) cleanLeft.size());

    for (int i = 0, k = 0; i < numFrames; ++i)
    {
        const auto n = (std::size_t) i;

        if (i == 50 || i == 120)
        {
            reference::writeFrameWithoutWet (p, expectedLeft[n], expectedRight[n]);
            EXPECT_EQ (testsignal::toBits (left[n]), testsignal::toBits (expectedLeft[n])) << i;
            EXPECT_EQ (testsignal::toBits (right[n]), testsignal::toBits (expectedRight[n])) << i;
            continue;
        }

        ASSERT_EQ (testsignal::toBits (left[n]), testsignal::toBits (cleanLeft[(std::size_t) k])) << i;
        ASSERT_EQ (testsignal::toBits (right[n]), testsignal::toBits (cleanRight[(std::size_t) k])) << i;
        ++k;
    }

    // NaN counts as a dry 0; 3e38 is clamped after the mix: 3e38 - 0.8 * 3e38 is still far above 1.
    EXPECT_EQ (left[50], 0.0f);
    EXPECT_EQ (right[120], 1.0f);
}

// Both loops against the model with its guard on, over streams full of frames that the filters
// cannot give a finite value for, in blocks that carry the history across: outputs and history
// bit for bit, including the channels restarted after a huge sample stuck in their history.
TEST (ChainPathNonFinite, MatchesTheGuardedModelBitForBit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Planted { int frame; int channel; float value; };

    struct Case
    {
        const char* name;
        reference::Params params;
        std::vector<Planted> planted;
        bool hostileBits;    // a stretch of arbitrary bit patterns, frames 400 to 1400
        bool expectClears;
    };

    const Case cases[] {
        // At the defaults 3e38 passes the filters, and the next frame overflows on their history.
        { "huge samples stuck in the history", settings (0, 0, 0, 0, 6, 100, 100, 0),
          { { 100, 0, 3.0e38f }, { 300, 1, -3.0e38f }, { 600, 0, 3.0e38f }, { 600, 1, 3.0e38f } }, false, true },
        { "the same at mix 30", settings (0, 0, 0, 0, 6, 100, 30, 0),
          { { 100, 0, 3.0e38f }, { 300, 1, -3.0e38f }, { 600, 0, 3.0e38f }, { 600, 1, 3.0e38f } }, false, true },
        { "NaN and infinities at mix 50", settings (6, 4, -3, 5, 40, 150, 50, -2),
          { { 10, 0, nan }, { 11, 1, inf }, { 12, 0, -inf }, { 12, 1, nan }, { 700, 1, -nan } }, false, false },
        { "High +18 dB overflowing 3.4e38 at mix 0", settings (0, 0, 0, 18, 6, 100, 0, 0),
          { { 200, 0, 3.4e38f }, { 900, 1, -3.4e38f } }, false, false },
        { "arbitrary bits, every stage", settings (3, 4, -3, 5, 40, 150, 70, -2), {}, true, true },
        { "arbitrary bits at mix 0", settings (24, 18, 18, 18, 100, 200, 0, 12), {}, true, false },
    };

    constexpr int blockSize = 97;
    constexpr int numFrames = 2048 + 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto left = testsignal::noise (numFrames, 41);
        auto right = testsignal::noise (numFrames, 43);

        if (c.hostileBits)
        {
            testsignal::Random random (97);

            for (std::size_t i = 400; i < 1400; ++i)
            {
                left[i] = testsignal::fromBits (random.next());
                right[i] = testsignal::fromBits (random.next());
            }
        }

        for (const auto& planted : c.planted)
            (planted.channel == 0 ? left : right)[(std::size_t) planted.frame] = planted.value;

        const auto input = std::make_pair (left, right);
        auto expectedLeft = left, expectedRight = right;

        brelvatik::FilterBank bank;
        brelvatik::clearHistory (bank);
        reference::Chain model;
        model.guarded = true;
        model.prepare (48000.0, c.params);

        for (int start = 0; start < numFrames; start += blockSize)
        {
            const int n = std::min (blockSize, numFrames - start);
            const auto offset = (std::size_t) start;
            runProduction (bank, 48000.0, c.params, left.data() + offset, right.data() + offset, n);
            model.processBlock (c.params, expectedLeft.data() + offset, expectedRight.data() + offset, n);
        }

        EXPECT_GT (model.framesWithoutWet, 0);
        EXPECT_EQ (model.channelsCleared > 0, c.expectClears) << model.channelsCleared << " channels cleared";

        expectModelBits (left, right, expectedLeft, expectedRight, bank, model);

        if (HasFatalFailure())
            return;

        // At mix 0 every frame is its own dry sample clamped, whatever the wet path did with it
        // (a subnormal one reads as 0 in the block's mode, and the sign of a zero may change).
        if (c.params.mix == 0.0f)
            for (std::size_t i = 0; i < left.size(); ++i)
                for (const auto& [out, in] : { std::make_pair (left[i], input.first[i]),
                                               std::make_pair (right[i], input.second[i]) })
                {
                    const float dry = std::isnormal (in) ? in : 0.0f;
                    ASSERT_EQ (out, std::min (1.0f, std::max (-1.0f, dry))) << "frame " << i << ", input " << in;
                }
    }
}
