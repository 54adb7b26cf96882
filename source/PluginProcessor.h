#pragma once

#include "StereoChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <memory>

class OskevAudioProcessor : public juce::AudioProcessor
{
public:
    OskevAudioProcessor();
    ~OskevAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The parameter's current value in its own unit, or the fallback if the store has no such ID. */
    float getParameterValue (juce::StringRef parameterId, float fallback) const;

    /** What the audio uses for the parameter now: its value, or its fallback when that is no
        finite number (or the store has no such ID). */
    float getAudioValue (juce::StringRef parameterId) const;

    /** Recomputes the six filter sections from the current band gains. */
    void updateFilters();

    /** Runs the chain in place over channels 0 and 1; the buffer must have at least two. */
    void processStereo (juce::AudioBuffer<float>& buffer);

    juce::AudioProcessorValueTreeState parameters;
    double currentSampleRate = brelvatik::fallbackSampleRate;
    brelvatik::FilterBank filters;

private:
    static BusesProperties makeBusesProperties();

    static std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (
        const char* parameterId, const char* name, float minimum, float maximum,
        float step, float defaultValue, const char* label);

    /** The store's raw values, resolved once: its set of parameters never changes, so the audio
        thread needs no look-up by string. A null entry reads as its fallback. */
    struct RawValues
    {
        std::atomic<float>* input = nullptr;
        std::atomic<float>* low = nullptr;
        std::atomic<float>* mid = nullptr;
        std::atomic<float>* high = nullptr;
        std::atomic<float>* drive = nullptr;
        std::atomic<float>* width = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* output = nullptr;
    };

    RawValues findRawValues() const;

    /** A value that is not a finite number reads as the fallback: JUCE's VST 3 wrapper passes a
        NaN from the host through to the parameter, and it would reach every output sample. */
    static float readRaw (const std::atomic<float>* value, float fallback) noexcept
    {
        if (value == nullptr)
            return fallback;

        const float v = value->load();
        return std::isfinite (v) ? v : fallback;
    }

    const RawValues raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OskevAudioProcessor)
};
