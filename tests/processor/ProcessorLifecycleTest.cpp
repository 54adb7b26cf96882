/*
 * Tests the processor's fixed answers about buses, name and programs, the channel layouts it
 * accepts, and how its state behaves across instances and across prepareToPlay, releaseResources
 * and processing. Audio checks run the processor in blocks and compare every output sample bit for
 * bit with the reference chain. That chain is prepared at the same rate with the same parameter
 * values, so any change to coefficients or processing order shows up as a difference. Filter state
 * is compared as raw filter-bank memory.
 */
#include "ProcessorHarness.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using harness::Stereo;

namespace
{

// Two channels of test noise. The right seed is derived from the left one, so the channels differ
// but stay reproducible.
Stereo noise (std::size_t frames, std::uint32_t seed)
{
    return { testsignal::noise (frames, seed), testsignal::noise (frames, seed * 7919u + 1u) };
}

// Turns the factory's base pointer into the concrete processor and records a failure when the type
// is different.
OskevAudioProcessor& asOskev (juce::AudioProcessor& p)
{
    auto* o = dynamic_cast<OskevAudioProcessor*> (&p);
    EXPECT_NE (o, nullptr);
    return *o;
}

} // namespace

TEST (Processor, BusesNameAndFixedAnswers)
{
    OskevAudioProcessor p;
    const auto stereo = juce::AudioChannelSet::stereo();

    // ASSERT guards the getBus calls below against a missing bus.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    for (const bool isInput : { true, false })
    {
        const auto* bus = p.getBus (isInput, 0);
        EXPECT_EQ (bus->getCurrentLayout(), stereo);
        EXPECT_EQ (bus->getDefaultLayout(), stereo);
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }

    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (false));

    // The name must be the same before and after prepareToPlay.
    EXPECT_EQ (p.getName(), "Brelvatik");
    EXPECT_EQ (p.getName().length(), 9);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getName(), "Brelvatik");

    // There is only one program: selecting program 3 leaves index 0, renaming has no effect, and
    // the names of programs 0 and 5 both read empty.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), juce::String());
    EXPECT_EQ (p.getProgramName (5), juce::String());

    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
}

TEST (Processor, AcceptsOnlyStereoInToStereoOut)
{
    using Set = juce::AudioChannelSet;
    // A default-constructed set has no channels and stands for a disabled bus.
    const Set none;

    struct Case { const char* name; juce::Array<Set> inputs, outputs; bool accepted; };

    // Only the first bus in each direction decides the result. Extra buses are accepted while the
    // main input and output are both stereo, and a main bus that is mono, disabled, discrete
    // two-channel or 5.1 is refused.
    const Case cases[] {
        { "stereo to stereo",                { Set::stereo() },                { Set::stereo() },   true },
        { "mono to stereo",                  { Set::mono() },                  { Set::stereo() },   false },
        { "stereo to mono",                  { Set::stereo() },                { Set::mono() },     false },
        { "disabled input",                  { none },                         { Set::stereo() },   false },
        { "disabled output",                 { Set::stereo() },                { none },            false },
        { "no input bus",                    {},                               { Set::stereo() },   false },
        { "no output bus",                   { Set::stereo() },                {},                  false },
        { "two discrete channels in",        { Set::discreteChannels (2) },    { Set::stereo() },   false },
        { "stereo to 5.1",                   { Set::stereo() },                { Set::create5point1() }, false },
        { "second stereo input bus",         { Set::stereo(), Set::stereo() }, { Set::stereo() },   true },
        { "second, mono, output bus",        { Set::stereo() },                { Set::stereo(), Set::mono() }, true },
        { "mono first, stereo second input", { Set::mono(), Set::stereo() },   { Set::stereo() },   false },
    };

    // canApplyBusesLayout is protected: JUCE's wrapper reaches it from inside.
    struct Probe : OskevAudioProcessor
    {
        using OskevAudioProcessor::canApplyBusesLayout;
    } p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;

        // The public query and the check that JUCE's wrapper calls must agree on every case.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
        EXPECT_EQ (p.canApplyBusesLayout (layout), c.accepted) << c.name;
    }

    // Asking changes nothing.
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

TEST (Processor, TwoInstancesShareNothing)
{
    // Both instances are made through the plug-in factory, as a host makes them.
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (first.get(), second.get());

    auto& a = asOskev (*first);
    auto& b = asOskev (*second);
    // The second instance's defaults are captured before anything touches the first.
    const auto defaults = harness::current (b);

    a.prepareToPlay (48000.0, 512);
    b.prepareToPlay (48000.0, 512);
    brelvatik::FilterBank preparedFilters;
    // A raw copy of the second instance's prepared filter bank, to compare against after the first
    // instance is changed.
    std::memcpy (&preparedFilters, &b.filters, sizeof preparedFilters);

    // A parameter change and a restored state in one...
    harness::set (a, "mid", 12.0f);

    // State from a separate processor is restored into the first instance, so a change through
    // either path would show in the second if they shared storage.
    OskevAudioProcessor donor;
    harness::set (donor, "drive", 50.0f);
    juce::MemoryBlock state;
    donor.getStateInformation (state);
    a.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_EQ (harness::raw (a, "drive"), 50.0f);

    // ... and audio through it ...
    auto audio = noise (1024, 11);
    harness::process (a, audio, { 512 });

    // ... leave the other as it was.
    const auto now = harness::current (b);
    // Every parameter of the second instance still reads its default value.
    EXPECT_EQ (std::memcmp (&now, &defaults, sizeof now), 0);
    EXPECT_TRUE (harness::sameFilters (b.filters, preparedFilters));
    EXPECT_EQ (b.currentSampleRate, 48000.0);

    auto input = noise (600, 12);
    auto output = input;
    harness::process (b, output, { 600 });
    // The second instance's audio still matches the model at 48 kHz with default values and fresh
    // history.
    EXPECT_TRUE (harness::sameBits (output, harness::modelOutput (48000.0, defaults, input, { 600 })));
}

TEST (Processor, NeverPreparedRunsAt44100FromPassThroughSections)
{
    OskevAudioProcessor p;
    // Without prepareToPlay the rate is 44100, and the filter bank compares equal to a
    // value-initialised one.
    EXPECT_EQ (p.currentSampleRate, 44100.0);

    const brelvatik::FilterBank passThrough {};
    EXPECT_TRUE (harness::sameFilters (p.filters, passThrough));

    harness::set (p, "high", -9.0f);
    const auto v = harness::current (p);
    const auto input = noise (700, 21);
    auto output = input;
    harness::process (p, output, { 700 });

    // Even without prepareToPlay, the output must match the model prepared at 44100 Hz with the
    // new high value.
    EXPECT_TRUE (harness::sameBits (output, harness::modelOutput (44100.0, v, input, { 700 })));
}

// Zero, negative, NaN, both infinities and subnormal rates (which a block, in denormals-are-zero
// mode, would read as zero) all fall back to 44100 Hz; the smallest normal rate is kept. The block
// size is not used.
TEST (Processor, PrepareToPlayReplacesUnusableRates)
{
    // stored is the rate the processor should keep. maxBlock varies only to show that the block
    // size has no effect.
    struct Case { double rate; int maxBlock; double stored; };

    const double inf = std::numeric_limits<double>::infinity();
    const double smallestNormal = std::numeric_limits<double>::min();
    const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
    // Every rate below the smallest normal double falls back to 44100, including negative
    // subnormals and the value just beneath that smallest normal. The smallest normal itself is
    // kept as given.
    const Case cases[] {
        { 0.0, 512, 44100.0 },
        { -48000.0, 512, 44100.0 },
        { std::numeric_limits<double>::quiet_NaN(), 512, 44100.0 },
        { inf, 512, 44100.0 },
        { -inf, 512, 44100.0 },
        { 1.0e-310, 512, 44100.0 },
        { smallestSubnormal, 512, 44100.0 },
        { -smallestSubnormal, 512, 44100.0 },
        { smallestNormal - smallestSubnormal, 512, 44100.0 },
        { smallestNormal, 512, smallestNormal },
        { 48000.0, 512, 48000.0 },
        { 48000.0, 0, 48000.0 },
        { 48000.0, -1, 48000.0 },
        { 48000.0, 1 << 20, 48000.0 },
    };

    const auto input = noise (2000, 31);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << ", block " << c.maxBlock);

        OskevAudioProcessor p;
        // The EQ gains are non-zero, so the filter coefficients depend on the stored rate.
        harness::set (p, "low", 5.0f);
        harness::set (p, "mid", -7.0f);
        harness::set (p, "high", 18.0f);
        const auto v = harness::current (p);

        p.prepareToPlay (c.rate, c.maxBlock);
        EXPECT_EQ (p.currentSampleRate, c.stored);

        reference::Chain chain;
        chain.prepare (c.stored, v);
        // The prepared coefficients must equal the model's, computed at the stored rate.
        EXPECT_TRUE (harness::sameFilters (p.filters, chain.filters));

        auto output = input;
        // Blocks of 512 split 2000 frames into three full blocks and one of 464.
        harness::process (p, output, { 512 });
        EXPECT_TRUE (harness::sameBits (output, harness::modelOutput (c.stored, v, input, { 512 })));
    }
}

TEST (Processor, PrepareToPlayClearsTheHistory)
{
    OskevAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    harness::set (p, "low", 18.0f);
    harness::set (p, "high", -12.0f);

    // Noise through the boosted low and cut high bands fills the sections' history before the
    // second prepare.
    auto before = noise (3000, 41);
    harness::process (p, before, { 512 });

    // The rate is the same as before, so only the history reset is under test.
    p.prepareToPlay (44100.0, 512);

    for (const auto& channel : p.filters)
        for (const auto& s : channel)
        {
            EXPECT_EQ (s.x1, 0.0f);
            EXPECT_EQ (s.x2, 0.0f);
            EXPECT_EQ (s.y1, 0.0f);
            EXPECT_EQ (s.y2, 0.0f);
        }

    // Silence comes out silent from the first sample, and audio as from a fresh processor.
    Stereo silence { std::vector<float> (64, 0.0f), std::vector<float> (64, 0.0f) };
    // Zero input after the reset must give exact zeros, because leftover history would feed into
    // the output.
    harness::process (p, silence, { 64 });

    for (std::size_t i = 0; i < silence.size(); ++i)
    {
        EXPECT_EQ (silence.left[i], 0.0f) << i;
        EXPECT_EQ (silence.right[i], 0.0f) << i;
    }

    const auto input = noise (1000, 42);
    auto output = input;
    harness::process (p, output, { 1000 });
    // The parameter values are read from the processor itself, because the values set earlier
    // persist through prepareToPlay.
    EXPECT_TRUE (harness::sameBits (output, harness::modelOutput (44100.0, harness::current (p), input, { 1000 })));
}

TEST (Processor, ReleaseResourcesKeepsRateAndHistory)
{
    OskevAudioProcessor p;
    p.prepareToPlay (96000.0, 512);
    harness::set (p, "mid", 12.0f);
    harness::set (p, "drive", 40.0f);
    const auto v = harness::current (p);

    const auto input = noise (1500, 51);
    auto output = input;
    // Only the first 700 frames are processed before the release.
    harness::processBlock (p, output.left.data(), output.right.data(), 700);

    brelvatik::FilterBank kept;
    // A snapshot of the whole filter bank, history included.
    std::memcpy (&kept, &p.filters, sizeof kept);

    // Released twice, then processing again without a new prepareToPlay.
    p.releaseResources();
    // A second release must leave things the same as a single release does.
    p.releaseResources();
    EXPECT_EQ (p.currentSampleRate, 96000.0);
    EXPECT_TRUE (harness::sameFilters (p.filters, kept));

    // The remaining 800 frames continue from the kept rate and history, so all 1500 frames must
    // match a single model run in blocks of 700 and 800.
    harness::processBlock (p, output.left.data() + 700, output.right.data() + 700, 800);

    EXPECT_TRUE (harness::sameBits (output, harness::modelOutput (96000.0, v, input, { 700, 800 })));
}
