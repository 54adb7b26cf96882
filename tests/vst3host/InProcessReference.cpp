#include "InProcessReference.h"

#include "PluginProcessor.h"

namespace reference
{

std::array<std::vector<float>, 2> renderInProcess (const Settings& settings, double sampleRate, int maximumBlockSize)
{
    OskevAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);

    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < settings.size(); ++i)
        if (settings[i] >= 0.0)
            parameters[(int) i]->setValueNotifyingHost (static_cast<float> (settings[i]));

    auto channels = input();
    juce::MidiBuffer midi;

    for (int start = 0; start < numFrames; start += blockSize)
    {
        float* pointers[] = { channels[0].data() + start, channels[1].data() + start };
        juce::AudioBuffer<float> block (pointers, 2, juce::jmin (blockSize, numFrames - start));
        processor.processBlock (block, midi);
    }

    processor.releaseResources();
    return channels;
}

} // namespace reference
