/*
 * Builds the plugin's eight float parameters, plus two helpers: a fallback value for each
 * parameter id and a text parser that refuses non-finite numbers. Each parameter is linear over
 * its range in 0.1 steps and uses the parser for typed entry.
 */
#include "ParameterLayout.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

float parameterFallback (juce::StringRef parameterId) noexcept
{
    using namespace ParameterIds;
    namespace F = ParameterFallbacks;

    const std::pair<const char*, float> fallbacks[] { { input, F::input }, { low, F::low },
                                                      { mid, F::mid },     { high, F::high },
                                                      { drive, F::drive }, { width, F::width },
                                                      { mix, F::mix },     { output, F::output } };

    // A linear strcmp search over the eight ids; an id not in the table gives 0.
    for (const auto& [id, value] : fallbacks)
        if (std::strcmp (parameterId.text.getAddress(), id) == 0)
            return value;

    return 0.0f;
}

float parameterValueFromText (const juce::String& text)
{
    const auto value = text.getFloatValue();
    // Text that parses to infinity or NaN yields 0 instead.
    return std::isfinite (value) ? value : 0.0f;
}

std::unique_ptr<juce::AudioParameterFloat> OskevAudioProcessor::makeFloatParameter (
    const char* parameterId, const char* name, float minimum, float maximum,
    float step, float defaultValue, const char* label)
{
    // A skew of 1 keeps the mapping linear: on input's -24 to 24 dB range, 0 dB sits at normalised
    // 0.5.
    juce::NormalisableRange<float> range (minimum, maximum, step, 1.0f, false);

    // JUCE's value text stays; only the text entry is replaced, so that "nan" or "inf"
    // typed into a field cannot become a parameter value.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withLabel (label)
                                .withCategory (juce::AudioProcessorParameter::genericParameter)
                                .withValueFromStringFunction (parameterValueFromText);

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterId, 1 },
                                                        name, range, defaultValue, attributes);
}

juce::AudioProcessorValueTreeState::ParameterLayout OskevAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;

    // This order is the parameters' index order; the module benchmark matches parameters by index
    // and checks each title against these names.
    list.push_back (makeFloatParameter (ParameterIds::input,  "Input",         -24.0f,  24.0f, 0.1f,   0.0f, " dB"));
    list.push_back (makeFloatParameter (ParameterIds::low,    "Low EQ",        -18.0f,  18.0f, 0.1f,   0.0f, " dB"));
    list.push_back (makeFloatParameter (ParameterIds::mid,    "Mid EQ",        -18.0f,  18.0f, 0.1f,   0.0f, " dB"));
    list.push_back (makeFloatParameter (ParameterIds::high,   "High EQ",       -18.0f,  18.0f, 0.1f,   0.0f, " dB"));
    // Drive is in percent. The chain turns it into a tanh factor of 1 + 0.06 × drive, which is
    // 1.36 at the default of 6.
    list.push_back (makeFloatParameter (ParameterIds::drive,  "Field Drive",     0.0f, 100.0f, 0.1f,   6.0f, " %"));
    list.push_back (makeFloatParameter (ParameterIds::width,  "Spatial Width",   0.0f, 200.0f, 0.1f, 100.0f, " %"));
    list.push_back (makeFloatParameter (ParameterIds::mix,    "Wet Mix",         0.0f, 100.0f, 0.1f, 100.0f, " %"));
    list.push_back (makeFloatParameter (ParameterIds::output, "Output",        -24.0f,  12.0f, 0.1f,   0.0f, " dB"));

    return { list.begin(), list.end() };
}
