#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Feeds one block of bytes to setStateInformation and aborts when the processor is left unsound:
// a parameter that is not finite or outside its range, a save that fails, a save that does not
// come back the same in a fresh processor, or audio that is not finite and within -1..1.
namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzz check failed: %s\n", what);
        std::abort();
    }
}

#define CHECK(condition) check (condition, #condition)

void checkParameters (OskevAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        CHECK (ranged != nullptr);

        const auto range = ranged->getNormalisableRange();
        const auto value = p.getParameterValue (ranged->paramID, std::nanf (""));
        CHECK (std::isfinite (value));
        CHECK (value >= range.start && value <= range.end);

        const auto normalised = ranged->getValue();
        CHECK (std::isfinite (normalised));
        CHECK (normalised >= 0.0f && normalised <= 1.0f);
    }
}

void checkAudio (OskevAudioProcessor& p)
{
    constexpr int numSamples = 16;
    p.prepareToPlay (44100.0, numSamples);

    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (i % 2 == 0 ? 0.7f : -0.4f) * (float) (ch + 1) * 0.5f);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = buffer.getSample (ch, i);
            CHECK (std::isfinite (s) && s >= -1.0f && s <= 1.0f);
        }
}

std::vector<float> valuesOf (OskevAudioProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The parameter store runs a timer, which needs JUCE's message machinery. It stays up until the
    // process ends: shutting JUCE down from a static destructor would outlive JUCE's own statics.
    static const auto* const juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    OskevAudioProcessor processor;
    processor.setStateInformation (data, (int) std::min<std::size_t> (size, INT_MAX));
    checkParameters (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    CHECK (saved.getSize() > 9);
    CHECK (juce::ByteOrder::littleEndianInt (saved.getData()) == 0x21324356);
    CHECK (juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4) == saved.getSize() - 9);
    CHECK (saved[saved.getSize() - 1] == 0);

    OskevAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    CHECK (valuesOf (reloaded) == valuesOf (processor));

    checkAudio (processor);
    return 0;
}
