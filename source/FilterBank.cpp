#include "PluginProcessor.h"

void OskevAudioProcessor::updateFilters()
{
    // Each gain is read once, before any coefficient is computed, and serves both channels.
    const float lowDb = readRaw (raw.low, 0.0f);
    const float midDb = readRaw (raw.mid, 0.0f);
    const float highDb = readRaw (raw.high, 0.0f);

    brelvatik::setBandGains (filters, currentSampleRate, lowDb, midDb, highDb);
}

void OskevAudioProcessor::prepareToPlay (double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    currentSampleRate = brelvatik::sanitiseSampleRate (sampleRate);
    brelvatik::clearHistory (filters);
    updateFilters();
}
