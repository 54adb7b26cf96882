/*
 * Runs the audio. Each block with at least two channels first recomputes the filters from the
 * current band gains. It then reads five parameters through readRaw and runs the chain built from
 * them, together with the filter bank, in place over both channels.
 */
#include "PluginProcessor.h"
#include "ParameterLayout.h"

void OskevAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flush-to-zero and denormals-are-zero for the whole block; the old mode comes back on return.
    const juce::ScopedNoDenormals noDenormals;

    // A block with fewer than two channels is left unchanged, since processStereo writes to
    // channels 0 and 1.
    if (buffer.getNumChannels() < 2)
        return;

    // The filters are updated first, so this block already uses the current band gains.
    updateFilters();
    processStereo (buffer);
}

void OskevAudioProcessor::processStereo (juce::AudioBuffer<float>& buffer)
{
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    const float inputDb = readRaw (raw.input, ParameterFallbacks::input);
    const float outputDb = readRaw (raw.output, ParameterFallbacks::output);
    const float mixPercent = readRaw (raw.mix, ParameterFallbacks::mix);
    const float widthPercent = readRaw (raw.width, ParameterFallbacks::width);
    const float drivePercent = readRaw (raw.drive, ParameterFallbacks::drive);

    const auto settings = brelvatik::makeChainSettings (inputDb, outputDb, mixPercent,
                                                        widthPercent, drivePercent);

    brelvatik::processFrames (filters, settings, left, right, buffer.getNumSamples());
}
