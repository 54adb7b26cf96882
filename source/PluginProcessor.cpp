/*
 * Sets up the processor with a fixed stereo-in, stereo-out bus layout, a parameter store built
 * from createParameterLayout, and pointers to the store's raw values, which are looked up once at
 * construction. getParameterValue returns a value exactly as stored, while getAudioValue passes it
 * through readRaw, so a missing ID or a value that is no finite number gives the parameter's
 * fallback. The other overrides report one unnamed program, no MIDI and no tail.
 */
#include "PluginProcessor.h"
#include "ParameterLayout.h"

juce::AudioProcessor::BusesProperties OskevAudioProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

OskevAudioProcessor::OskevAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout()),
      raw (findRawValues())
{
}

OskevAudioProcessor::~OskevAudioProcessor() = default;

OskevAudioProcessor::RawValues OskevAudioProcessor::findRawValues() const
{
    RawValues r;
    r.input  = parameters.getRawParameterValue (ParameterIds::input);
    r.low    = parameters.getRawParameterValue (ParameterIds::low);
    r.mid    = parameters.getRawParameterValue (ParameterIds::mid);
    r.high   = parameters.getRawParameterValue (ParameterIds::high);
    r.drive  = parameters.getRawParameterValue (ParameterIds::drive);
    r.width  = parameters.getRawParameterValue (ParameterIds::width);
    r.mix    = parameters.getRawParameterValue (ParameterIds::mix);
    r.output = parameters.getRawParameterValue (ParameterIds::output);
    return r;
}

float OskevAudioProcessor::getParameterValue (juce::StringRef parameterId, float fallback) const
{
    // A NaN comes back as it is stored; getAudioValue is the reading that replaces it with a
    // fallback.
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value->load();

    return fallback;
}

float OskevAudioProcessor::getAudioValue (juce::StringRef parameterId) const
{
    // For example, a NaN in "width" reads as 100, and an ID that is none of the eight reads as 0
    // whether or not it exists.
    return readRaw (parameters.getRawParameterValue (parameterId), parameterFallback (parameterId));
}

const juce::String OskevAudioProcessor::getName() const       { return "Brelvatik"; }
void OskevAudioProcessor::releaseResources()                  {}
double OskevAudioProcessor::getTailLengthSeconds() const      { return 0.0; }
bool OskevAudioProcessor::acceptsMidi() const                 { return false; }
bool OskevAudioProcessor::producesMidi() const                { return false; }
int OskevAudioProcessor::getNumPrograms()                     { return 1; }
int OskevAudioProcessor::getCurrentProgram()                  { return 0; }
void OskevAudioProcessor::setCurrentProgram (int)             {}
const juce::String OskevAudioProcessor::getProgramName (int)  { return {}; }
void OskevAudioProcessor::changeProgramName (int, const juce::String&) {}

bool OskevAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();

    // Both main buses must be stereo, as in makeBusesProperties; a mono or any other set is
    // refused.
    if (layouts.getMainInputChannelSet() != stereo)
        return false;

    return layouts.getMainOutputChannelSet() == stereo;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OskevAudioProcessor();
}
