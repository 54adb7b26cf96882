#include "ProcessorHarness.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

using harness::Stereo;
using reference::Params;

namespace
{

Stereo noise (std::size_t frames, std::uint32_t seed)
{
    return { testsignal::noise (frames, seed), testsignal::noise (frames, seed * 7919u + 1u) };
}

Params with (void (*change) (Params&))
{
    Params v;
    change (v);
    return v;
}

struct NamedParams
{
    const char* name;
    Params values;
};

const NamedParams parameterSets[] {
    { "defaults",       Params {} },
    { "input -24",      with ([] (Params& v) { v.input = -24.0f; }) },
    { "input +24",      with ([] (Params& v) { v.input = 24.0f; }) },
    { "low -18",        with ([] (Params& v) { v.low = -18.0f; }) },
    { "low +18",        with ([] (Params& v) { v.low = 18.0f; }) },
    { "mid -18",        with ([] (Params& v) { v.mid = -18.0f; }) },
    { "mid +18",        with ([] (Params& v) { v.mid = 18.0f; }) },
    { "high -18",       with ([] (Params& v) { v.high = -18.0f; }) },
    { "high +18",       with ([] (Params& v) { v.high = 18.0f; }) },
    { "drive 0",        with ([] (Params& v) { v.drive = 0.0f; }) },
    { "drive 100",      with ([] (Params& v) { v.drive = 100.0f; }) },
    { "width 0",        with ([] (Params& v) { v.width = 0.0f; }) },
    { "width 200",      with ([] (Params& v) { v.width = 200.0f; }) },
    { "mix 0",          with ([] (Params& v) { v.mix = 0.0f; }) },
    { "mix 50",         with ([] (Params& v) { v.mix = 50.0f; }) },
    { "output -24",     with ([] (Params& v) { v.output = -24.0f; }) },
    { "output +12",     with ([] (Params& v) { v.output = 12.0f; }) },
    { "all up",         with ([] (Params& v) { v = { 24.0f, 18.0f, 18.0f, 18.0f, 100.0f, 200.0f, 100.0f, 12.0f }; }) },
    { "all down",       with ([] (Params& v) { v = { -24.0f, -18.0f, -18.0f, -18.0f, 0.0f, 0.0f, 0.0f, -24.0f }; }) },
    { "bands +-18",     with ([] (Params& v) { v.low = 18.0f; v.mid = -18.0f; v.high = 18.0f; }) },
    { "in between",     with ([] (Params& v) { v = { 3.7f, -5.3f, 12.1f, -9.9f, 37.3f, 150.2f, 73.4f, -6.6f }; }) },
    { "quiet, wide",    with ([] (Params& v) { v = { -12.0f, 0.0f, 6.0f, 0.0f, 6.0f, 200.0f, 50.0f, 12.0f }; }) },
};

constexpr std::size_t exactnessFrames = 6000;

} // namespace

// The processor's whole chain, block by block, against the model: every output bit and the
// filter state left behind.
class ChainExactness : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (ChainExactness, MatchesTheModelBitForBit)
{
    const auto [rate, blockSize] = GetParam();
    const auto input = noise (exactnessFrames, 1234u + static_cast<std::uint32_t> (blockSize));

    for (const auto& set : parameterSets)
    {
        SCOPED_TRACE (set.name);

        OskevAudioProcessor p;
        harness::apply (p, set.values);
        p.prepareToPlay (rate, blockSize);
        const auto v = harness::current (p);

        // The values the processor reads are the table's, moved to the 0.1 grid at most.
        EXPECT_NEAR (v.drive, set.values.drive, 1.0e-4f);
        EXPECT_NEAR (v.width, set.values.width, 1.0e-4f);

        auto actual = input;
        harness::process (p, actual, { blockSize });

        reference::Chain chain;
        chain.prepare (rate, v);
        auto expected = input;
        harness::process (chain, v, expected, { blockSize });

        EXPECT_TRUE (harness::sameBits (actual, expected));
        EXPECT_TRUE (harness::sameFilters (p.filters, chain.filters));
    }
}

namespace
{
std::string rateAndBlockSize (const testing::TestParamInfo<ChainExactness::ParamType>& param)
{
    return std::to_string (static_cast<int> (std::get<0> (param.param))) + "Hz_"
         + std::to_string (std::get<1> (param.param));
}
} // namespace

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, ChainExactness,
                          testing::Combine (testing::Values (16000.0, 44100.0, 48000.0, 96000.0, 40.0),
                                            testing::Values (1, 17, 512, 4096)),
                          rateAndBlockSize);

TEST (Chain, OutputDoesNotDependOnHowTheSignalIsSplitIntoBlocks)
{
    const auto input = noise (9000, 77);
    const std::vector<std::vector<int>> splits {
        { 9000 }, { 1 }, { 17 }, { 512 }, { 4096 }, { 0, 3, 1000, 0, 1, 250, 7 },
    };

    for (const auto& set : { parameterSets[0], parameterSets[17], parameterSets[20] })
    {
        SCOPED_TRACE (set.name);
        Stereo first;

        for (const auto& split : splits)
        {
            OskevAudioProcessor p;
            harness::apply (p, set.values);
            p.prepareToPlay (48000.0, 512);

            auto output = input;
            harness::process (p, output, split);

            if (first.size() == 0)
                first = output;
            else
                EXPECT_TRUE (harness::sameBits (output, first)) << "split starting " << split.front();
        }
    }
}

// Each block reads the parameters once at its start: a change takes effect as a step at the next
// block, and neither a gain change nor a mix of 0 stops the filter history.
TEST (Chain, ParameterChangesApplyAtTheNextBlockAndKeepTheHistory)
{
    OskevAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    reference::Chain chain;
    chain.prepare (44100.0, harness::current (p));

    auto audio = noise (16 * 256, 99);
    auto expected = audio;

    for (int block = 0; block < 16; ++block)
    {
        const auto& set = parameterSets[static_cast<std::size_t> (block * 5) % std::size (parameterSets)];
        harness::apply (p, set.values);
        const auto v = harness::current (p);

        const auto start = static_cast<std::size_t> (block) * 256;
        harness::processBlock (p, audio.left.data() + start, audio.right.data() + start, 256);
        chain.processBlock (v, expected.left.data() + start, expected.right.data() + start, 256);
    }

    EXPECT_TRUE (harness::sameBits (audio, expected));
    EXPECT_TRUE (harness::sameFilters (p.filters, chain.filters));
}

TEST (Chain, FiltersKeepRingingAcrossAGainChange)
{
    OskevAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    harness::set (p, "low", 18.0f);

    Stereo audio { std::vector<float> (128, 0.0f), std::vector<float> (128, 0.0f) };
    audio.left[63] = 0.5f;
    audio.right[63] = -0.5f;
    harness::processBlock (p, audio.left.data(), audio.right.data(), 64);

    harness::set (p, "low", -18.0f);
    harness::processBlock (p, audio.left.data() + 64, audio.right.data() + 64, 64);

    // The low band's impulse response, tens of milliseconds long, carries on into the silent block.
    for (std::size_t i = 64; i < 128; ++i)
    {
        EXPECT_NE (audio.left[i], 0.0f) << i;
        EXPECT_NE (audio.right[i], 0.0f) << i;
    }
}

namespace
{
// The control bits of the SSE mode word; the low six are sticky exception flags that any
// arithmetic may raise.
unsigned int controlBits() { return _mm_getcsr() & ~0x3fu; }
} // namespace

TEST (Chain, FlushesDenormalsInsideTheBlockAndRestoresTheMode)
{
    const unsigned int standardMode = controlBits();
    ASSERT_EQ (standardMode & 0x8040u, 0u) << "the test thread should start with denormals on";

    OskevAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    harness::set (p, "mix", 0.0f);

    // With the mix at 0 the output is the dry sample: a subnormal one is read as zero.
    const float tiny = testsignal::fromBits (0x00012345u);
    Stereo audio { std::vector<float> (64, tiny), std::vector<float> (64, -tiny) };
    harness::process (p, audio, { 64 });
    EXPECT_EQ (controlBits(), standardMode);

    for (std::size_t i = 0; i < audio.size(); ++i)
    {
        EXPECT_EQ (audio.left[i], 0.0f) << i;
        EXPECT_EQ (audio.right[i], 0.0f) << i;
    }

    // Only the two flags are added: the rest of the thread's mode (here, rounding towards zero)
    // holds inside the block and is there afterwards, also after the early return.
    const unsigned int towardsZero = standardMode | 0x6000u;
    harness::set (p, "mix", 63.0f);
    harness::set (p, "high", 11.0f);
    const auto v = harness::current (p);

    const auto input = noise (1000, 5);
    auto actual = input;
    auto expected = input;
    reference::Chain chain;
    chain.prepare (48000.0, v);
    std::memcpy (&chain.filters, &p.filters, sizeof chain.filters);

    _mm_setcsr (towardsZero);
    harness::process (p, actual, { 1000 });
    const unsigned int after = controlBits();
    harness::process (chain, v, expected, { 1000 });

    float mono[4] { 0.5f, 0.5f, 0.5f, 0.5f };
    float* one[] { mono };
    juce::AudioBuffer<float> single (one, 1, 4);
    juce::MidiBuffer midi;
    p.processBlock (single, midi);
    const unsigned int afterEarlyReturn = controlBits();
    _mm_setcsr (standardMode);

    EXPECT_EQ (after, towardsZero);
    EXPECT_EQ (afterEarlyReturn, towardsZero);
    EXPECT_TRUE (harness::sameBits (actual, expected));
}

// Checks of the chain against what it is meant to do, independent of the model.
TEST (Chain, GainsMixAndWidthBehaveAsDescribed)
{
    const auto run = [] (const Params& v, Stereo audio)
    {
        OskevAudioProcessor p;
        harness::apply (p, v);
        p.prepareToPlay (44100.0, 512);
        harness::process (p, audio, { 512 });
        return audio;
    };

    // Defaults: 0 dB bands pass the signal; the saturator lifts small signals by E / tanh (E).
    {
        const auto out = run (Params {}, { std::vector<float> (512, 1.0e-4f), std::vector<float> (512, -2.0e-4f) });

        for (std::size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_NEAR (out.left[i] / 1.0e-4f, 1.5518f, 1.0e-3f) << i;
            EXPECT_NEAR (out.right[i] / -2.0e-4f, 1.5518f, 1.0e-3f) << i;
        }
    }

    // Drive 0: the small-signal gain is 1 / tanh (1).
    {
        const auto out = run (with ([] (Params& v) { v.drive = 0.0f; }),
                              { std::vector<float> (512, 1.0e-4f), std::vector<float> (512, 1.0e-4f) });
        EXPECT_NEAR (out.left[100] / 1.0e-4f, 1.3130f, 1.0e-3f);
    }

    // Mix 0: each output is its own dry sample, clamped.
    {
        const std::vector<float> dry { 1.5f, -3.0f, 0.25f, -0.999f, 1.0f, -1.0f, 0.0f, 1.0e-3f };
        const std::vector<float> clamped { 1.0f, -1.0f, 0.25f, -0.999f, 1.0f, -1.0f, 0.0f, 1.0e-3f };
        Stereo in { dry, std::vector<float> (dry.rbegin(), dry.rend()) };
        const auto out = run (with ([] (Params& v) { v.mix = 0.0f; v.drive = 100.0f; v.mid = 18.0f; }), in);
        EXPECT_TRUE (harness::sameBits (out.left, clamped));
        EXPECT_TRUE (harness::sameBits (out.right, std::vector<float> (clamped.rbegin(), clamped.rend())));
    }

    // Width: at 100 % each channel stays on its own side; at 0 % both carry the mid signal; at
    // 200 % the side is doubled (wet right = mid - 2 side = -l / 2 against wet left = 3 l / 2).
    const Stereo leftOnly { std::vector<float> (512, 0.01f), std::vector<float> (512, 0.0f) };

    const auto normal = run (with ([] (Params& v) { v.drive = 0.0f; }), leftOnly);
    const auto mono = run (with ([] (Params& v) { v.drive = 0.0f; v.width = 0.0f; }), leftOnly);
    const auto wide = run (with ([] (Params& v) { v.drive = 0.0f; v.width = 200.0f; }), leftOnly);

    for (std::size_t i = 0; i < 512; ++i)
    {
        EXPECT_NEAR (normal.left[i], 0.01f * 1.313f, 1.0e-4f) << i;
        EXPECT_EQ (normal.right[i], 0.0f) << i;
        EXPECT_NEAR (mono.left[i], mono.right[i], 1.0e-7f) << i;
        EXPECT_NEAR (mono.left[i], normal.left[i] * 0.5f, 1.0e-7f) << i;
        EXPECT_NEAR (wide.left[i], normal.left[i] * 1.5f, 1.0e-6f) << i;
        EXPECT_NEAR (wide.right[i], normal.left[i] * -0.5f, 1.0e-6f) << i;
    }

    // Output gain +12 dB on a quiet signal: about 3.98 times louder than at 0 dB.
    const auto loud = run (with ([] (Params& v) { v.drive = 0.0f; v.output = 12.0f; }), leftOnly);
    EXPECT_NEAR (loud.left[200] / normal.left[200], 3.981f, 1.0e-3f);
}

TEST (Chain, BuffersWithFewerThanTwoChannelsAreLeftAlone)
{
    OskevAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    harness::set (p, "mid", 9.0f);
    auto warmUp = noise (256, 3);
    harness::process (p, warmUp, { 256 });

    // A band change that such a block must not pick up.
    harness::set (p, "low", -12.0f);

    brelvatik::FilterBank before;
    std::memcpy (&before, &p.filters, sizeof before);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (0, 32);
    p.processBlock (empty, midi);
    EXPECT_TRUE (harness::sameFilters (p.filters, before));

    auto mono = testsignal::noise (32, 4);
    const auto monoBefore = mono;
    float* channel[] { mono.data() };
    juce::AudioBuffer<float> single (channel, 1, 32);
    p.processBlock (single, midi);
    EXPECT_TRUE (harness::sameBits (mono, monoBefore));
    EXPECT_TRUE (harness::sameFilters (p.filters, before));
}

TEST (Chain, ChannelsBeyondTheSecondAreLeftAlone)
{
    OskevAudioProcessor p;
    harness::set (p, "width", 170.0f);
    p.prepareToPlay (48000.0, 300);
    const auto v = harness::current (p);

    const auto input = noise (300, 8);
    auto third = testsignal::noise (300, 9);
    const auto thirdBefore = third;
    auto actual = input;

    float* channels[] { actual.left.data(), actual.right.data(), third.data() };
    juce::AudioBuffer<float> buffer (channels, 3, 300);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    reference::Chain chain;
    chain.prepare (48000.0, v);
    auto expected = input;
    harness::process (chain, v, expected, { 300 });

    EXPECT_TRUE (harness::sameBits (third, thirdBefore));
    EXPECT_TRUE (harness::sameBits (actual, expected));
}

TEST (Chain, AnEmptyBlockRecomputesCoefficientsAndNothingElse)
{
    OskevAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto warmUp = noise (256, 13);
    harness::process (p, warmUp, { 256 });

    brelvatik::FilterBank before;
    std::memcpy (&before, &p.filters, sizeof before);

    harness::set (p, "mid", 9.0f);
    const auto v = harness::current (p);

    float left = 0.0f, right = 0.0f;
    harness::processBlock (p, &left, &right, 0);

    // The model, given the same history, picks up the new gain in its own empty block.
    reference::Chain chain;
    chain.sampleRate = 48000.0;
    std::memcpy (&chain.filters, &before, sizeof chain.filters);
    chain.processBlock (v, &left, &right, 0);

    EXPECT_TRUE (harness::sameFilters (p.filters, chain.filters));
    EXPECT_FALSE (harness::sameFilters (p.filters, before));

    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (std::memcmp (&p.filters[c][b].x1, &before[c][b].x1, 4 * sizeof (float)), 0);
}
