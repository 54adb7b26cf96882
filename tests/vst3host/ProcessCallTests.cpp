// process() calls that a host should not make but does: blocks longer than it announced in
// setupProcessing (or than the default a component gets without it), and calls whose counts or
// pointers cannot describe audio. The first must sound exactly as if the host had announced the
// length it sent; the second must do no harm.

#include "BundleFixture.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr float untouched = 12345.0f;  // what the host's output holds before the call

// Settings away from the defaults, so that every stage of the chain shows in the output.
constexpr std::array<double, 8> settings { 0.6, 0.8, 0.3, 0.7, 0.4, 0.65, 0.9, 0.55 };

struct StereoBlock
{
    std::vector<float> left, right;
};

// A deterministic signal with every frame different, at a level that drives the saturator.
StereoBlock testSignal (int32 numSamples, int32 seed)
{
    StereoBlock b { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    std::uint32_t state = 0x9e3779b9u * (std::uint32_t) (seed + 1);

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const auto noise = (float) (state >> 8) / (float) (1u << 24) - 0.5f;
        b.left[i] = 0.6f * std::sin (0.031f * (float) i) + 0.3f * noise;
        b.right[i] = 0.5f * std::cos (0.017f * (float) i) - 0.2f * noise;
    }

    return b;
}

class ProcessCalls : public vst3host::BundleTest
{
protected:
    /** A plug-in activated after setupProcessing with this maximum block size, or activated
        without setupProcessing when there is none. */
    std::unique_ptr<vst3host::PluginInstance> activePlugin (std::optional<int32> announced,
                                                            double rate = sampleRate)
    {
        auto plugin = newPlugin();

        if (plugin == nullptr)
            return plugin;

        if (announced.has_value())
        {
            EXPECT_EQ (plugin->setupProcessing (rate, *announced), kResultOk);
        }

        EXPECT_EQ (plugin->activate(), kResultOk);
        return plugin;
    }

    /** Every parameter set from `settings`, at several offsets inside the block, as automation
        arrives: the last point of each queue is what the block uses. */
    static void addSettings (vst3host::PluginInstance& plugin, vst3host::ParameterChanges& changes,
                             int32 numSamples)
    {
        for (int32 i = 0; i < 8; ++i)
        {
            ParameterInfo info {};
            ASSERT_EQ (plugin.controller().getParameterInfo (i, info), kResultOk);
            changes.add (info.id, 0, 0.5);
            changes.add (info.id, numSamples / 2, 1.0 - settings[(size_t) i]);
            changes.add (info.id, numSamples - 1, settings[(size_t) i]);
        }
    }

    /** Three consecutive blocks of this length, out of place; the first carries the settings
        unless `withSettings` is false. */
    static std::vector<StereoBlock> render (vst3host::PluginInstance& plugin, int32 numSamples,
                                            bool withSettings = true)
    {
        std::vector<StereoBlock> out;

        for (int32 block = 0; block < 3; ++block)
        {
            const auto in = testSignal (numSamples, block);
            StereoBlock result { std::vector<float> ((size_t) numSamples, untouched),
                                 std::vector<float> ((size_t) numSamples, untouched) };
            const float* inputs[] = { in.left.data(), in.right.data() };
            float* outputs[] = { result.left.data(), result.right.data() };

            vst3host::ParameterChanges changes;

            if (block == 0 && withSettings)
                addSettings (plugin, changes, numSamples);

            EXPECT_EQ (plugin.process (inputs, outputs, numSamples, &changes), kResultOk);
            out.push_back (std::move (result));
        }

        return out;
    }
};

/** A channel's samples as their bit patterns, so that -0 and +0 differ and NaN equals itself. */
std::vector<std::uint32_t> bits (const std::vector<float>& samples)
{
    std::vector<std::uint32_t> result (samples.size());
    std::memcpy (result.data(), samples.data(), samples.size() * sizeof (float));
    return result;
}

struct LongBlockCase
{
    const char* name;
    std::optional<int32> announced;  // none: activated without setupProcessing (prepared for 1024)
    int32 sent;
};

const LongBlockCase longBlockCases[] {
    { "one sample more than announced", 512, 513 },
    { "one sample more than twice announced", 512, 1025 },
    { "eight times announced", 512, 4096 },
    { "64 times announced", 1024, 65536 },
    { "four times the default, without setupProcessing", std::nullopt, 4096 },
};
} // namespace

TEST_F (ProcessCalls, LongerBlocksSoundAsIfTheirLengthHadBeenAnnounced)
{
    for (const auto& c : longBlockCases)
    {
        SCOPED_TRACE (c.name);
        auto exceeding = activePlugin (c.announced);
        // Without setupProcessing the component runs at 44100 Hz.
        auto announcing = activePlugin (c.sent, c.announced.has_value() ? sampleRate : 44100.0);
        ASSERT_NE (exceeding, nullptr);
        ASSERT_NE (announcing, nullptr);

        const auto expected = render (*announcing, c.sent);
        const auto actual = render (*exceeding, c.sent);
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t block = 0; block < expected.size(); ++block)
        {
            EXPECT_EQ (bits (actual[block].left), bits (expected[block].left)) << "block " << block;
            EXPECT_EQ (bits (actual[block].right), bits (expected[block].right)) << "block " << block;
        }

        EXPECT_NE (expected[0].left[(size_t) c.sent - 1], untouched);
    }
}

namespace
{
// One process() call built by hand: two stereo buses' worth of host data that a case may break.
struct HandMadeCall
{
    int32 length;
    StereoBlock in = testSignal (length, 7);
    StereoBlock out { std::vector<float> ((size_t) length, untouched), std::vector<float> ((size_t) length, untouched) };
    float* inputChannels[2] { in.left.data(), in.right.data() };
    float* outputChannels[2] { out.left.data(), out.right.data() };
    AudioBusBuffers inputBus {}, outputBus {};
    ProcessData data {};

    explicit HandMadeCall (int32 numSamples) : length (numSamples)
    {
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputChannels;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputChannels;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = length;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
    }

    bool outputUntouched (size_t channel) const
    {
        const auto& samples = channel == 0 ? out.left : out.right;
        return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == untouched; });
    }

    /** Every output channel that the host gave is silent, and the others are untouched. */
    bool outputSilent() const
    {
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto& samples = channel == 0 ? out.left : out.right;
            const auto given = (int32) channel < outputBus.numChannels;
            const auto expected = given ? 0.0f : untouched;

            if (! std::all_of (samples.begin(), samples.end(), [=] (float s) { return s == expected; }))
                return false;
        }

        return true;
    }
};

/** Every pairing of a case with a length. */
template <class Case, size_t numCases>
std::vector<std::pair<Case, int32>> cartesian (const Case (&cases)[numCases], std::initializer_list<int32> lengths)
{
    std::vector<std::pair<Case, int32>> result;

    for (const auto& c : cases)
        for (const auto length : lengths)
            result.emplace_back (c, length);

    return result;
}

enum class Outcome
{
    refused,        // kInvalidArgument; no sample written, the call's parameter changes not applied
    outputSilent,   // processed as no input; every output channel the host gave holds silence
    nothingWritten  // processed as no input; the host gave no usable output, nothing is written
};

struct UnusableCallCase
{
    const char* name;
    void (*breakCall) (HandMadeCall&);
    Outcome outcome;
};

const UnusableCallCase unusableCallCases[] {
    { "negative sample count", [] (HandMadeCall& c) { c.data.numSamples = -1; }, Outcome::refused },
    { "most negative sample count", [] (HandMadeCall& c) { c.data.numSamples = INT_MIN; }, Outcome::refused },
    { "negative input bus count", [] (HandMadeCall& c) { c.data.numInputs = -1; }, Outcome::refused },
    { "negative output bus count", [] (HandMadeCall& c) { c.data.numOutputs = -3; }, Outcome::refused },
    { "input buses counted but missing", [] (HandMadeCall& c) { c.data.inputs = nullptr; }, Outcome::refused },
    { "output buses counted but missing", [] (HandMadeCall& c) { c.data.outputs = nullptr; }, Outcome::refused },
    { "negative channel count on the output bus", [] (HandMadeCall& c) { c.outputBus.numChannels = -2; }, Outcome::refused },
    { "negative channel count on the input bus", [] (HandMadeCall& c) { c.inputBus.numChannels = INT_MIN; }, Outcome::refused },
    { "one channel on the stereo buses",
      [] (HandMadeCall& c) { c.inputBus.numChannels = 1; c.outputBus.numChannels = 1; }, Outcome::outputSilent },
    { "one channel on the input bus only", [] (HandMadeCall& c) { c.inputBus.numChannels = 1; }, Outcome::outputSilent },
    { "no input channel pointers", [] (HandMadeCall& c) { c.inputBus.channelBuffers32 = nullptr; }, Outcome::outputSilent },
    { "one input channel pointer missing", [] (HandMadeCall& c) { c.inputChannels[1] = nullptr; }, Outcome::outputSilent },
    { "no output channel pointers", [] (HandMadeCall& c) { c.outputBus.channelBuffers32 = nullptr; }, Outcome::nothingWritten },
    { "no buses at all, with samples", [] (HandMadeCall& c) { c.data.numInputs = 0; c.data.numOutputs = 0; }, Outcome::nothingWritten },
};
} // namespace

TEST_F (ProcessCalls, CallsThatCannotDescribeAudioDoNoHarm)
{
    // Each case within the announced 512 samples, and in a block processed in pieces.
    for (const auto& [c, length] : cartesian (unusableCallCases, { 256, 1300 }))
    {
        SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (length) + " samples");
        auto plugin = activePlugin (512);
        auto reference = activePlugin (512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (reference, nullptr);

        HandMadeCall call (length);
        c.breakCall (call);

        // The call brings parameter changes too: a refused call must not apply them.
        vst3host::ParameterChanges changes;
        addSettings (*plugin, changes, length);
        call.data.inputParameterChanges = &changes;

        const auto result = plugin->processor().process (call.data);

        switch (c.outcome)
        {
            case Outcome::refused:
                EXPECT_EQ (result, kInvalidArgument);
                EXPECT_TRUE (call.outputUntouched (0) && call.outputUntouched (1));

                // Nothing changed, neither the filters nor the parameters: what follows sounds as
                // it does from a fresh plug-in.
                for (const auto& [actual, expected] : { std::pair { render (*plugin, 512, false), render (*reference, 512, false) } })
                    for (size_t block = 0; block < expected.size(); ++block)
                    {
                        EXPECT_EQ (bits (actual[block].left), bits (expected[block].left)) << "block " << block;
                        EXPECT_EQ (bits (actual[block].right), bits (expected[block].right)) << "block " << block;
                    }
                break;

            case Outcome::outputSilent:
                EXPECT_EQ (result, kResultTrue);
                EXPECT_TRUE (call.outputSilent());
                break;

            case Outcome::nothingWritten:
                EXPECT_EQ (result, kResultTrue);
                EXPECT_TRUE (call.outputUntouched (0) && call.outputUntouched (1));
                break;
        }
    }
}

TEST_F (ProcessCalls, AnEmptyCallStillFlushesParameters)
{
    auto plugin = activePlugin (512);
    auto reference = activePlugin (512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);

    HandMadeCall flush (0);
    flush.data.numSamples = 0;
    flush.data.numInputs = 0;
    flush.data.numOutputs = 0;
    flush.data.inputs = nullptr;
    flush.data.outputs = nullptr;
    vst3host::ParameterChanges changes;
    addSettings (*plugin, changes, 1);
    flush.data.inputParameterChanges = &changes;
    ASSERT_EQ (plugin->processor().process (flush.data), kResultTrue);

    // The plug-in now runs with the settings, as the reference does that gets them in its first
    // block.
    const auto flushed = render (*plugin, 512, false);
    const auto expected = render (*reference, 512);

    for (size_t block = 0; block < expected.size(); ++block)
    {
        EXPECT_EQ (bits (flushed[block].left), bits (expected[block].left)) << "block " << block;
        EXPECT_EQ (bits (flushed[block].right), bits (expected[block].right)) << "block " << block;
    }
}
