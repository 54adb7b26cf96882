/*
 * Checks that a freshly built processor has eight parameters, two input and two output channels,
 * and its name.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, HasEightParametersAndStereoBuses)
{
    OskevAudioProcessor p;
    EXPECT_EQ (p.getParameters().size(), 8);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getName(), juce::String ("Brelvatik"));
}
