// The component's buses, the arrangements it accepts, and what it reports for latency, tail
// and sample size.

#include "BundleFixture.h"
#include "Vst3Host.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    class Component : public vst3host::PluginTest
    {
    protected:
        SpeakerArrangement arrangement (BusDirection direction)
        {
            // Starting from kEmpty means a call that fails without writing leaves a value that the
            // stereo comparisons reject, and the EXPECT also reports the failed call.
            SpeakerArrangement a = SpeakerArr::kEmpty;
            EXPECT_EQ (plugin->processor().getBusArrangement (direction, 0, a), kResultOk);
            return a;
        }
    };
}

TEST_F (Component, HasOneStereoMainBusEachWayAndNoEventBuses)
{
    auto& component = plugin->component();
    // Counts are asked per media type and direction, so four queries cover audio and event buses
    // both ways.
    EXPECT_EQ (component.getBusCount (kAudio, kInput), 1);
    EXPECT_EQ (component.getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (component.getBusCount (kEvent, kInput), 0);
    EXPECT_EQ (component.getBusCount (kEvent, kOutput), 0);

    struct Expected
    {
        BusDirection direction;
        const char* name;
    };

    // One set of checks runs for each direction, and SCOPED_TRACE tells which direction a failure
    // came from.
    for (const auto& expected : { Expected { kInput, "Input" }, Expected { kOutput, "Output" } })
    {
        SCOPED_TRACE (expected.name);
        BusInfo info {};
        ASSERT_EQ (component.getBusInfo (kAudio, expected.direction, 0, info), kResultOk);
        EXPECT_EQ (info.mediaType, kAudio);
        EXPECT_EQ (info.direction, expected.direction);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (vst3host::toAscii (info.name), expected.name);
        EXPECT_EQ (info.busType, kMain);
        // The cast matches BusInfo::flags, which is a uint32, so EXPECT_EQ compares like types.
        EXPECT_EQ (info.flags, static_cast<uint32> (BusInfo::kDefaultActive));
        EXPECT_EQ (arrangement (expected.direction), SpeakerArr::kStereo);
    }

    BusInfo none {};
    // Index 1 is past the single input bus, and any code other than kResultOk passes.
    EXPECT_NE (component.getBusInfo (kAudio, kInput, 1, none), kResultOk);
}

TEST_F (Component, AcceptsStereoInAndOutOnly)
{
    SpeakerArrangement stereo[] = { SpeakerArr::kStereo };
    SpeakerArrangement stereoOut[] = { SpeakerArr::kStereo };
    // The accepted stereo pair sets the state that each refused case is then compared against.
    EXPECT_EQ (plugin->processor().setBusArrangements (stereo, 1, stereoOut, 1), kResultTrue);

    struct Refused
    {
        const char* what;
        SpeakerArrangement in, out;
    };

    // Each pair differs from stereo in and stereo out on at least one side, and the last one has
    // no channels at all.
    const Refused refused[] = {
        { "mono to mono", SpeakerArr::kMono, SpeakerArr::kMono },
        { "mono to stereo", SpeakerArr::kMono, SpeakerArr::kStereo },
        { "stereo to mono", SpeakerArr::kStereo, SpeakerArr::kMono },
        { "5.1 to 5.1", SpeakerArr::k51, SpeakerArr::k51 },
        { "stereo to 5.1", SpeakerArr::kStereo, SpeakerArr::k51 },
        { "no channels", SpeakerArr::kEmpty, SpeakerArr::kEmpty },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        SpeakerArrangement in[] = { r.in };
        SpeakerArrangement out[] = { r.out };
        EXPECT_EQ (plugin->processor().setBusArrangements (in, 1, out, 1), kResultFalse);
        // A refused request leaves both buses stereo.
        EXPECT_EQ (arrangement (kInput), SpeakerArr::kStereo);
        EXPECT_EQ (arrangement (kOutput), SpeakerArr::kStereo);
    }
}

TEST_F (Component, ReportsNoLatencyNoTailAnd32BitSamplesOnly)
{
    auto& processor = plugin->processor();
    // The expected values are unsigned because both getters return uint32.
    EXPECT_EQ (processor.getLatencySamples(), 0u);
    EXPECT_EQ (processor.getTailSamples(), 0u);
    EXPECT_EQ (processor.canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_EQ (processor.canProcessSampleSize (kSample64), kResultFalse);
}

TEST_F (Component, IgnoresArrangementsForBusesItDoesNotHave)
{
    // The request names two input arrangements, but the component has only one input bus.
    SpeakerArrangement two[] = { SpeakerArr::kStereo, SpeakerArr::kStereo };
    SpeakerArrangement one[] = { SpeakerArr::kStereo };

    // JUCE 7.0.5 answers a request for more buses than the component has with `false`, which
    // converts to kResultOk; the buses stay as they are.
    EXPECT_EQ (plugin->processor().setBusArrangements (two, 2, one, 1), kResultOk);
    // The bus count is checked too, so a request that added a bus would fail here.
    EXPECT_EQ (plugin->component().getBusCount (kAudio, kInput), 1);
    EXPECT_EQ (arrangement (kInput), SpeakerArr::kStereo);
    EXPECT_EQ (arrangement (kOutput), SpeakerArr::kStereo);
}
