/*
 * Gives the processor JUCE's generic editor, which lays out a control for each parameter.
 */
#include "PluginProcessor.h"

juce::AudioProcessorEditor* OskevAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool OskevAudioProcessor::hasEditor() const
{
    return true;
}
