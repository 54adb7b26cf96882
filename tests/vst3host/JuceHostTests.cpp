// The bundle loaded by a second, independent host: JUCE's own VST 3 hosting, built into this
// program alone. Its output is compared with the in-process processor's, which the reference
// writer stored before this test runs.

#include "ReferenceCases.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace
{
    using Stereo = std::array<std::vector<float>, 2>;

    // Each getParentDirectory drops one path component, so three of them climb from the binary to
    // the bundle directory that JUCE's format scans.
    juce::String bundlePath()
    {
        // .../Brelvatik.vst3/Contents/x86_64-linux/Brelvatik.so
        return juce::File (BRELVATIK_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }

    // Layout: four magic bytes, a uint32 case count, a uint32 frame count, then for each case its
    // two channels of numFrames floats, all in this machine's byte order. Any mismatch or short
    // read yields an empty vector, which the audio test reports as a missing reference.
    std::vector<Stereo> readReference()
    {
        std::ifstream in (BRELVATIK_REFERENCE_FILE, std::ios::binary);
        char magic[4] {};
        std::uint32_t numCases = 0, numFrames = 0;
        in.read (magic, 4);
        in.read (reinterpret_cast<char*> (&numCases), sizeof (numCases));
        in.read (reinterpret_cast<char*> (&numFrames), sizeof (numFrames));

        // Rejects a file written for a different case list or input length, because its samples
        // would not line up with cases().
        if (! in || std::memcmp (magic, "BRVR", 4) != 0 || numCases != reference::cases().size()
            || numFrames != static_cast<std::uint32_t> (reference::numFrames))
            return {};

        std::vector<Stereo> result (numCases);

        for (auto& stereo : result)
        {
            for (auto& channel : stereo)
            {
                channel.resize (numFrames);
                in.read (reinterpret_cast<char*> (channel.data()), static_cast<std::streamsize> (numFrames * sizeof (float)));
            }
        }

        // A file that ends early leaves the stream failed, and that too gives an empty result.
        return in ? result : std::vector<Stereo>();
    }

    class JuceHost : public ::testing::Test
    {
    protected:
        // The bundle must describe exactly one plug-in; a failed ASSERT here ends the test before
        // its body runs.
        void SetUp() override
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundlePath());
            ASSERT_EQ (found.size(), 1) << bundlePath();
            description = *found[0];
        }

        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void; callers check the result themselves.
        std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate, int blockSize)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
    };
}

TEST_F (JuceHost, FindsThePluginUnderItsNameAndVendor)
{
    EXPECT_EQ (description.name, "Brelvatik");
    EXPECT_EQ (description.manufacturerName, "Oskev Studios");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (JuceHost, ListsTheEightParametersThenBypass)
{
    auto instance = instantiate (44100.0, 512);
    ASSERT_NE (instance, nullptr);

    struct Expected
    {
        const char* name;
        const char* label;
        float defaultValue;
    };

    // Normalised defaults in 0..1, in parameter order; each label keeps its leading space.
    const Expected expected[] = {
        { "Input", " dB", 0.5f }, { "Low EQ", " dB", 0.5f }, { "Mid EQ", " dB", 0.5f },
        { "High EQ", " dB", 0.5f }, { "Field Drive", " %", 0.06f }, { "Spatial Width", " %", 0.5f },
        { "Wet Mix", " %", 1.0f }, { "Output", " dB", 2.0f / 3.0f },
    };

    const auto& parameters = instance->getParameters();
    // Eight parameters plus the bypass parameter, which the test expects at index 8.
    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameters[i]->getName (64), expected[i].name);
        EXPECT_EQ (parameters[i]->getLabel(), expected[i].label);
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), expected[i].defaultValue);
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    EXPECT_EQ (parameters[8]->getName (64), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), parameters[8]);
}

// Runs each case through the loaded bundle with the same block size, settings and change block as
// renderInProcess, so any difference points to the VST 3 path.
TEST_F (JuceHost, ProcessesAudioExactlyAsTheProcessorInProcess)
{
    const auto expected = readReference();
    ASSERT_EQ (expected.size(), reference::cases().size()) << "no reference in " << BRELVATIK_REFERENCE_FILE;

    for (size_t n = 0; n < expected.size(); ++n)
    {
        const auto& c = reference::cases()[n];
        SCOPED_TRACE (c.name);
        auto instance = instantiate (c.sampleRate, reference::blockSize);
        ASSERT_NE (instance, nullptr);
        // Prepared like the in-process processor before any block is processed.
        instance->prepareToPlay (c.sampleRate, reference::blockSize);

        // JUCE's host sends these to the plug-in as parameter changes with the next block.
        const auto apply = [&instance] (const reference::Settings& settings)
        {
            for (size_t i = 0; i < settings.size(); ++i)
                if (settings[i] >= 0.0)
                    instance->getParameters()[(int) i]->setValueNotifyingHost (static_cast<float> (settings[i]));
        };

        // A fresh copy of the shared input for each case, overwritten in place by processBlock
        // because the buffer wraps its memory.
        auto audio = reference::input();
        juce::MidiBuffer midi;

        for (int block = 0, start = 0; start < reference::numFrames; ++block, start += reference::blockSize)
        {
            if (block == 0)
                apply (c.settings);
            else if (block == reference::changeBlock)
                apply (c.laterSettings);

            float* pointers[] = { audio[0].data() + start, audio[1].data() + start };
            juce::AudioBuffer<float> buffer (pointers, 2, reference::blockSize);
            instance->processBlock (buffer, midi);
        }

        instance->releaseResources();

        // memcmp compares the float bit patterns, so the output must match exactly: even -0.0
        // against 0.0 counts as a difference.
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (audio[ch].data(), expected[n][ch].data(), audio[ch].size() * sizeof (float)), 0)
                << "channel " << ch << " differs";
    }
}
