/*
 * Renders the reference output by running the processor class directly, block by block over the
 * shared input, with the case's settings applied the way host automation would apply them.
 */
#include "InProcessReference.h"

#include "PluginProcessor.h"

namespace reference
{

std::array<std::vector<float>, 2> renderInProcess (const Case& c, double sampleRate, int maximumBlockSize)
{
    OskevAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);

    const auto apply = [&processor] (const Settings& settings)
    {
        // A negative entry leaves that parameter untouched; index i is the processor's parameter
        // index.
        for (size_t i = 0; i < settings.size(); ++i)
            if (settings[i] >= 0.0)
                processor.getParameters()[(int) i]->setValueNotifyingHost (static_cast<float> (settings[i]));
    };

    auto channels = input();
    juce::MidiBuffer midi;

    for (int block = 0, start = 0; start < numFrames; ++block, start += blockSize)
    {
        if (block == 0)
            apply (c.settings);
        else if (block == changeBlock)
            apply (c.laterSettings);

        float* pointers[] = { channels[0].data() + start, channels[1].data() + start };
        // The buffer refers to the channels' memory without copying, so processing happens in
        // place and channels ends up holding the output; jmin shortens a final partial block.
        juce::AudioBuffer<float> buffer (pointers, 2, juce::jmin (blockSize, numFrames - start));
        processor.processBlock (buffer, midi);
    }

    processor.releaseResources();
    return channels;
}

} // namespace reference
