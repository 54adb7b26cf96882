#include "PluginProcessor.h"

void OskevAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flush-to-zero and denormals-are-zero for the whole block; the old mode comes back on return.
    const juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2)
        return;

    updateFilters();
    processStereo (buffer);
}

void OskevAudioProcessor::processStereo (juce::AudioBuffer<float>& buffer)
{
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    const float inputDb = readRaw (raw.input, 0.0f);
    const float outputDb = readRaw (raw.output, 0.0f);
    const float mixPercent = readRaw (raw.mix, 100.0f);
    const float widthPercent = readRaw (raw.width, 100.0f);
    const float drivePercent = readRaw (raw.drive, 0.0f);

    const auto settings = brelvatik::makeChainSettings (inputDb, outputDb, mixPercent,
                                                        widthPercent, drivePercent);

    brelvatik::processFrames (filters, settings, left, right, buffer.getNumSamples());
}
