#include "PluginProcessor.h"
#include "ParameterLayout.h"

void OskevAudioProcessor::updateFilters()
{
    // Each gain is read once, before any coefficient is computed, and serves both channels.
    const float lowDb = readRaw (raw.low, ParameterFallbacks::low);
    const float midDb = readRaw (raw.mid, ParameterFallbacks::mid);
    const float highDb = readRaw (raw.high, ParameterFallbacks::high);

    brelvatik::setBandGains (filters, currentSampleRate, lowDb, midDb, highDb);
}

void OskevAudioProcessor::prepareToPlay (double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    currentSampleRate = brelvatik::sanitiseSampleRate (sampleRate);
    brelvatik::clearHistory (filters);
    updateFilters();
}
