#include "ProcessorHarness.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using harness::Stereo;
using reference::Params;

namespace
{

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

Stereo noise (std::size_t frames, std::uint32_t seed)
{
    return { testsignal::noise (frames, seed), testsignal::noise (frames, seed * 7919u + 1u) };
}

Stereo without (const Stereo& s, std::size_t first, std::size_t count)
{
    Stereo out = s;
    const auto from = static_cast<std::ptrdiff_t> (first);
    const auto to = static_cast<std::ptrdiff_t> (first + count);
    out.left.erase (out.left.begin() + from, out.left.begin() + to);
    out.right.erase (out.right.begin() + from, out.right.begin() + to);
    return out;
}

Stereo withSilence (const Stereo& s, std::size_t first, std::size_t count)
{
    Stereo out = s;
    const auto at = static_cast<std::ptrdiff_t> (first);
    out.left.insert (out.left.begin() + at, count, 0.0f);
    out.right.insert (out.right.begin() + at, count, 0.0f);
    return out;
}

/** s with the frame `at` of the input inserted there as the plug-in writes a frame that has no
    wet value. */
Stereo withFrameWithoutWet (const Stereo& s, std::size_t at, const Stereo& input, const Params& v)
{
    Stereo out = withSilence (s, at, 1);
    out.left[at] = input.left[at];
    out.right[at] = input.right[at];
    reference::writeFrameWithoutWet (v, out.left[at], out.right[at]);
    return out;
}

testing::AssertionResult finiteAndInRange (const Stereo& s)
{
    for (const auto* channel : { &s.left, &s.right })
        for (std::size_t i = 0; i < channel->size(); ++i)
        {
            const float y = (*channel)[i];

            if (! (std::isfinite (y) && y >= -1.0f && y <= 1.0f))
                return testing::AssertionFailure() << "sample " << i << " is " << y;
        }

    return testing::AssertionSuccess();
}

bool anyNaN (const std::vector<float>& v, std::size_t from)
{
    return std::any_of (v.begin() + static_cast<std::ptrdiff_t> (from), v.end(),
                        [] (float y) { return std::isnan (y); });
}

} // namespace

// A frame that cannot be filtered to a finite value (NaN, an infinity, or a finite value that
// overflows on the way) is kept out of the filter history: every other frame is exactly what it
// would be had that frame never arrived. The frame itself is mixed with a wet value of 0 on both
// channels, so at mix 0 it is its dry input clamped, as every other frame is.
TEST (NonFiniteInput, TheFrameKeepsOnlyItsDryPartAndLeavesNoTrace)
{
    struct Case { const char* name; float value; Params params; };

    Params hotInput;
    hotInput.input = 24.0f;
    Params hotBands;
    hotBands.mid = 18.0f;
    hotBands.high = 18.0f;
    Params hotHigh;
    hotHigh.high = 18.0f;

    const Case cases[] {
        { "NaN", notANumber, {} },
        { "+inf", infinity, {} },
        { "-inf", -infinity, {} },
        { "3e38 at +24 dB input", 3.0e38f, hotInput },
        { "-3e38 at +24 dB input", -3.0e38f, hotInput },
        { "3.3e38 overflowing boosted bands", 3.3e38f, hotBands },
        { "3.4e38 overflowing High +18 dB", 3.4e38f, hotHigh },
    };

    constexpr std::size_t bad = 300;

    for (const auto& c : cases)
        for (const int channel : { 0, 1 })
            for (const float mix : { 100.0f, 50.0f, 0.0f })
            {
                SCOPED_TRACE (testing::Message() << c.name << " in channel " << channel << ", mix " << mix);

                OskevAudioProcessor p;
                auto params = c.params;
                params.mix = mix;
                harness::apply (p, params);
                p.prepareToPlay (44100.0, 512);
                const auto v = harness::current (p);

                auto input = noise (1024, 500u + static_cast<std::uint32_t> (channel));
                (channel == 0 ? input.left : input.right)[bad] = c.value;

                auto actual = input;
                harness::process (p, actual, { 512 });

                // The straightforward chain would carry NaN on from this frame.
                const auto plain = harness::modelOutput (44100.0, v, input, { 512 });
                ASSERT_TRUE (anyNaN (plain.left, bad + 1) || anyNaN (plain.right, bad + 1));

                const auto skipped = withFrameWithoutWet (harness::modelOutput (44100.0, v, without (input, bad, 1), { 511, 512 }),
                                                          bad, input, v);

                EXPECT_TRUE (harness::sameBits (actual, skipped));
                EXPECT_TRUE (finiteAndInRange (actual));

                if (mix == 0.0f)
                {
                    const float dry = std::isfinite (c.value) ? std::max (-1.0f, std::min (1.0f, c.value)) : 0.0f;
                    EXPECT_EQ ((channel == 0 ? actual.left : actual.right)[bad], dry);
                    EXPECT_EQ ((channel == 0 ? actual.right : actual.left)[bad],
                               std::max (-1.0f, std::min (1.0f, (channel == 0 ? input.right : input.left)[bad])));
                }
            }
}

// A huge finite sample passes the filters and goes into their history; the frame after it then
// overflows whatever arrives. That frame has no wet value and the channel's filters start again
// from silence, rather than every later frame losing its wet value too.
TEST (NonFiniteInput, AHistoryThatCannotRecoverIsCleared)
{
    constexpr std::size_t huge = 300;

    for (const int channel : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "channel " << channel);

        OskevAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        const auto v = harness::current (p);

        auto input = noise (1024, 700u + static_cast<std::uint32_t> (channel));
        (channel == 0 ? input.left : input.right)[huge] = 3.0e38f;

        auto actual = input;
        harness::process (p, actual, { 512 });

        const auto plain = harness::modelOutput (44100.0, v, input, { 512 });
        ASSERT_TRUE (std::isfinite ((channel == 0 ? plain.left : plain.right)[huge]));
        ASSERT_TRUE (anyNaN (plain.left, huge + 1) || anyNaN (plain.right, huge + 1));

        // The model: the huge frame as it is, the next one dropped, that channel's history cleared.
        reference::Chain chain;
        chain.prepare (44100.0, v);
        auto expected = input;
        chain.processBlock (v, expected.left.data(), expected.right.data(), static_cast<int> (huge + 1));
        reference::writeFrameWithoutWet (v, expected.left[huge + 1], expected.right[huge + 1]);

        for (auto& section : chain.filters[channel])
            section.clearHistory();

        chain.processBlock (v, expected.left.data() + huge + 2, expected.right.data() + huge + 2,
                            static_cast<int> (512 - huge - 2));
        chain.processBlock (v, expected.left.data() + 512, expected.right.data() + 512, 512);

        EXPECT_TRUE (harness::sameBits (actual, expected));
        EXPECT_TRUE (finiteAndInRange (actual));
    }
}

TEST (NonFiniteInput, AWholeBlockOfNaNIsSilentAndTheNextBlockCarriesOn)
{
    OskevAudioProcessor p;
    harness::set (p, "low", 12.0f);
    p.prepareToPlay (48000.0, 256);
    const auto v = harness::current (p);

    auto input = noise (768, 600);
    std::fill (input.left.begin() + 256, input.left.begin() + 512, notANumber);
    std::fill (input.right.begin() + 256, input.right.begin() + 512, notANumber);

    auto actual = input;
    harness::process (p, actual, { 256 });

    // The empty middle block of the model still recomputes its coefficients, as the real one does.
    const auto expected = withSilence (harness::modelOutput (48000.0, v, without (input, 256, 256), { 256, 0, 256 }), 256, 256);
    EXPECT_TRUE (harness::sameBits (actual, expected));
}

TEST (NonFiniteInput, ArbitraryBitPatternsNeverLeaveTheRangeAndTheChainRecovers)
{
    const Params sets[] {
        Params {},
        [] { Params v; v.input = 24.0f; v.low = 18.0f; v.mid = 18.0f; v.high = 18.0f; v.output = 12.0f; return v; }(),
        [] { Params v; v.mix = 50.0f; v.width = 200.0f; v.drive = 0.0f; return v; }(),
        [] { Params v; v.mix = 0.0f; return v; }(),
    };

    for (const auto& set : sets)
    {
        OskevAudioProcessor p;
        harness::apply (p, set);
        p.prepareToPlay (44100.0, 512);

        testsignal::Random random (4242);
        Stereo hostile { std::vector<float> (4096), std::vector<float> (4096) };

        for (std::size_t i = 0; i < hostile.size(); ++i)
        {
            hostile.left[i] = testsignal::fromBits (random.next());
            hostile.right[i] = testsignal::fromBits (random.next());
        }

        harness::process (p, hostile, { 512 });
        EXPECT_TRUE (finiteAndInRange (hostile));

        // A second of silence lets the filters ring out; ordinary audio then comes out as audio.
        Stereo rest { std::vector<float> (44100, 0.0f), std::vector<float> (44100, 0.0f) };
        harness::process (p, rest, { 512 });
        EXPECT_TRUE (finiteAndInRange (rest));

        auto music = noise (2048, 7);
        harness::process (p, music, { 512 });
        EXPECT_TRUE (finiteAndInRange (music));

        const auto silent = std::count (music.left.begin(), music.left.end(), 0.0f);
        EXPECT_LT (silent, 1000) << "the chain stays silent after hostile input";
    }
}

TEST (NonFiniteInput, AnInfiniteSampleRateRunsAs44100)
{
    OskevAudioProcessor p;
    harness::set (p, "high", 18.0f);
    p.prepareToPlay (std::numeric_limits<double>::infinity(), 512);
    const auto v = harness::current (p);

    const auto input = noise (4096, 321);
    auto actual = input;
    harness::process (p, actual, { 512 });

    EXPECT_TRUE (harness::sameBits (actual, harness::modelOutput (44100.0, v, input, { 512 })));
    EXPECT_TRUE (finiteAndInRange (actual));
}

// JUCE's VST 3 wrapper hands a host's NaN for a parameter on to the parameter unchecked. The block
// then reads that parameter as its fallback: 0 dB, 0 % drive, 100 % width and 100 % mix. Every
// parameter starts away from both its fallback and its default, so that neither keeping the last
// value nor taking the default would pass.
TEST (NonFiniteInput, AParameterSetToNaNByTheHostReadsAsItsFallback)
{
    struct Case { const char* id; float Params::* field; float fallback; };

    const Case cases[] {
        { ParameterIds::input, &Params::input, 0.0f },   { ParameterIds::low, &Params::low, 0.0f },
        { ParameterIds::mid, &Params::mid, 0.0f },       { ParameterIds::high, &Params::high, 0.0f },
        { ParameterIds::drive, &Params::drive, 0.0f },   { ParameterIds::width, &Params::width, 100.0f },
        { ParameterIds::mix, &Params::mix, 100.0f },     { ParameterIds::output, &Params::output, 0.0f },
    };

    const Params start { 6.0f, 5.0f, -4.0f, 3.0f, 40.0f, 150.0f, 70.0f, -3.0f };
    const auto input = noise (1024, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        OskevAudioProcessor processor;
        harness::apply (processor, start);
        processor.prepareToPlay (48000.0, 512);
        auto v = harness::current (processor);
        ASSERT_NE (v.*c.field, c.fallback);

        harness::parameter (processor, c.id).setValueNotifyingHost (notANumber);
        ASSERT_TRUE (std::isnan (harness::raw (processor, c.id)));
        v.*c.field = c.fallback;

        auto audio = input;
        harness::process (processor, audio, { 512 });

        EXPECT_TRUE (harness::sameBits (audio, harness::modelOutput (48000.0, v, input, { 512 })));
        EXPECT_TRUE (finiteAndInRange (audio));
        EXPECT_EQ (processor.getAudioValue (c.id), c.fallback);
    }
}
