// Audio through the bundle's IAudioProcessor, compared bit for bit with the same processor run
// in this process. The bundle keeps all its symbols to itself, so its copy of JUCE and the one
// linked here for the reference do not meet.

#include "BundleFixture.h"
#include "InProcessReference.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;

namespace
{
    // The bypass parameter's ID; Render queues a point for it only when given a bypass value of
    // zero or more.
    constexpr Vst::ParamID bypassId = 0x62797073;

    using Stereo = std::array<std::vector<float>, 2>;

    ::testing::AssertionResult bitIdentical (const Stereo& actual, const Stereo& expected)
    {
        // Compares raw bytes rather than floats with ==, so -0 differs from +0 and a NaN matches
        // the same NaN pattern; the first differing frame stops the comparison and is reported
        // with both values.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The lengths are checked before any sample, so the frame loop never reads past the
            // shorter vector.
            if (actual[ch].size() != expected[ch].size())
                return ::testing::AssertionFailure() << "channel " << ch << " has another length";

            for (size_t i = 0; i < actual[ch].size(); ++i)
                if (std::memcmp (&actual[ch][i], &expected[ch][i], sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << "channel " << ch << " differs first at frame " << i
                                                         << ": " << actual[ch][i] << " instead of " << expected[ch][i];
        }

        return ::testing::AssertionSuccess();
    }

    using Processing = vst3host::BundleTest;

    /** Runs the reference input through a plug-in block by block. The case's settings arrive
        as automation does: points at sample offset 0 of the first block and of block
        changeBlock. */
    class Render
    {
    public:
        // The default bypassValue of -1 sends no bypass change. The Case is copied into the
        // member, so the caller's object need not outlive the Render.
        Render (vst3host::PluginInstance& p, const reference::Case& c, double bypassValue = -1.0)
            : plugin (p), automation (c), bypass (bypassValue), input (reference::input())
        {
            // Output starts as zeros with the input's length, and each block writes only its own
            // slice.
            output = { std::vector<float> (input[0].size()), std::vector<float> (input[1].size()) };
        }

        // With numFrames 2048 and blockSize 256 this becomes true after eight calls of nextBlock.
        bool done() const { return position >= reference::numFrames; }

        ::testing::AssertionResult nextBlock()
        {
            // Points are queued only for block 0 and for block changeBlock, all at offset 0, so
            // each setting holds from the start of its block onward.
            if (block == 0)
            {
                add (automation.settings);

                if (bypass >= 0.0)
                    changes.add (bypassId, 0, bypass);
            }
            else if (block == reference::changeBlock)
            {
                add (automation.laterSettings);
            }

            // These point into the whole-signal buffers at this block's start, so consecutive
            // calls fill consecutive slices; 256 divides 2048 evenly, so the last block ends
            // exactly at the buffers' end.
            const float* in[] = { input[0].data() + position, input[1].data() + position };
            float* out[] = { output[0].data() + position, output[1].data() + position };
            const auto r = plugin.process (in, out, reference::blockSize, &changes);
            // The queue is emptied after each call, so a block's points are not delivered again
            // with the next block.
            changes.clear();
            // Position and block count advance before the result is checked, so a failed block is
            // not retried.
            position += reference::blockSize;
            ++block;

            if (r != kResultOk)
                return ::testing::AssertionFailure() << "process returned " << r;

            return ::testing::AssertionSuccess();
        }

        ::testing::AssertionResult all()
        {
            // Stops at the first failing block and returns that failure, leaving the rest of
            // output at zero.
            while (! done())
                if (auto r = nextBlock(); ! r)
                    return r;

            return ::testing::AssertionSuccess();
        }

        Stereo output;

    private:
        // Entry i goes to the parameter at controller index i; negative entries are skipped, which
        // leaves that parameter at its current value.
        void add (const reference::Settings& values)
        {
            for (int32 i = 0; i < static_cast<int32> (values.size()); ++i)
            {
                if (values[(size_t) i] >= 0.0)
                {
                    Vst::ParameterInfo info {};
                    plugin.controller().getParameterInfo (i, info);
                    changes.add (info.id, 0, values[(size_t) i]);
                }
            }
        }

        vst3host::PluginInstance& plugin;
        const reference::Case automation;
        const double bypass;
        const Stereo input;
        vst3host::ParameterChanges changes;
        int position = 0, block = 0;
    };

}

// Each case gets a fresh component set up with that case's sample rate and the reference block
// size.
TEST_F (Processing, MatchesTheProcessorInProcessForEveryCase)
{
    for (const auto& c : reference::cases())
    {
        SCOPED_TRACE (c.name);
        auto plugin = newPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->setupProcessing (c.sampleRate, reference::blockSize), kResultOk);
        ASSERT_EQ (plugin->activate(), kResultOk);

        Render render (*plugin, c);
        ASSERT_TRUE (render.all());
        EXPECT_TRUE (bitIdentical (render.output, reference::renderInProcess (c)));
    }
}

// Case 1 is a 48 kHz case, but no setupProcessing is called: the output must match the in-process
// render at 44100 Hz with a 1024-frame maximum and differ from the one at 48000 Hz.
TEST_F (Processing, ActivationWithoutSetupRunsAt44100Hz)
{
    const auto& c = reference::cases()[1];
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->activate(), kResultOk);

    Render render (*plugin, c);
    ASSERT_TRUE (render.all());
    EXPECT_TRUE (bitIdentical (render.output, reference::renderInProcess (c, 44100.0, 1024)));
    EXPECT_FALSE (bitIdentical (render.output, reference::renderInProcess (c, 48000.0, 1024)));
}

TEST_F (Processing, BypassPassesTheAudioUnchanged)
{
    auto plugin = newPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->setupProcessing (48000.0, reference::blockSize), kResultOk);
    ASSERT_EQ (plugin->activate(), kResultOk);

    // Case 2 drives every parameter to an extreme, yet with bypass at 1.0 the output must equal
    // the input bit for bit.
    Render render (*plugin, reference::cases()[2], 1.0);
    ASSERT_TRUE (render.all());
    EXPECT_TRUE (bitIdentical (render.output, reference::input()));
}

TEST_F (Processing, TwoComponentsShareNothing)
{
    const auto& first = reference::cases()[1];
    const auto& second = reference::cases()[2];
    auto a = newPlugin();
    auto b = newPlugin();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (a->setupProcessing (first.sampleRate, reference::blockSize), kResultOk);
    ASSERT_EQ (b->setupProcessing (second.sampleRate, reference::blockSize), kResultOk);
    ASSERT_EQ (a->activate(), kResultOk);
    ASSERT_EQ (b->activate(), kResultOk);

    // Blocks of the two alternate: settings, sample rate and filter history of one must not
    // reach the other.
    Render renderA (*a, first), renderB (*b, second);

    // Only renderA's done() is tested; renderB finishes on the same block because both use the
    // same numFrames and blockSize.
    while (! renderA.done())
    {
        ASSERT_TRUE (renderA.nextBlock());
        ASSERT_TRUE (renderB.nextBlock());
    }

    EXPECT_TRUE (bitIdentical (renderA.output, reference::renderInProcess (first)));
    EXPECT_TRUE (bitIdentical (renderB.output, reference::renderInProcess (second)));
}
