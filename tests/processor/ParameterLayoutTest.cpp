/*
 * Checks the processor's eight float parameters against a fixed table of ids, names, ranges,
 * defaults, units and default texts, read as a host reads them. The table order must match the
 * processor's parameter order because the first test indexes both by position. The other tests
 * cover the range ends, text formatting, snapping of host values to the 0.1 step and parsing of
 * typed text. Values are read back through the harness's raw store value, which is what the audio
 * thread sees.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{

// One expected parameter. normalisedDefault is the default mapped to 0..1 over a linear range:
// drive 6 in 0..100 gives 0.06, and output 0 in -24..12 gives 24/36 = 2/3.
struct Row
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue, normalisedDefault;
    const char* label;
    const char* defaultText;
};

// Row order is the expected parameter index order, and defaultText is the default printed with one
// decimal and no label.
const Row table[] {
    { "input",  "Input",         -24.0f,  24.0f,   0.0f, 0.5f,          " dB", "0.0" },
    { "low",    "Low EQ",        -18.0f,  18.0f,   0.0f, 0.5f,          " dB", "0.0" },
    { "mid",    "Mid EQ",        -18.0f,  18.0f,   0.0f, 0.5f,          " dB", "0.0" },
    { "high",   "High EQ",       -18.0f,  18.0f,   0.0f, 0.5f,          " dB", "0.0" },
    { "drive",  "Field Drive",     0.0f, 100.0f,   6.0f, 0.06f,         " %",  "6.0" },
    { "width",  "Spatial Width",   0.0f, 200.0f, 100.0f, 0.5f,          " %",  "100.0" },
    { "mix",    "Wet Mix",         0.0f, 100.0f, 100.0f, 1.0f,          " %",  "100.0" },
    { "output", "Output",        -24.0f,  12.0f,   0.0f, 2.0f / 3.0f,   " dB", "0.0" },
};

// The parameter as a host sees it (AudioParameterFloat keeps its overrides private).
juce::RangedAudioParameter& floatParameter (const OskevAudioProcessor& p, const char* id)
{
    // A parameter that is not an AudioParameterFloat only records a failure here, and the
    // reference is still returned to the caller.
    auto& param = harness::parameter (p, id);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&param), nullptr) << id;
    return param;
}

} // namespace

TEST (Parameters, EightContinuousParametersInTableOrder)
{
    OskevAudioProcessor p;
    const auto& params = p.getParameters();
    // ASSERT ends the test before the loop could index past a shorter list.
    ASSERT_EQ (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const Row& row = table[i];
        SCOPED_TRACE (row.id);

        auto* f = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (f, nullptr);
        // The default value and normalised value are read through this base reference, because
        // AudioParameterFloat's overrides are not public.
        const juce::AudioProcessorParameter& asHostSeesIt = *f;
        // The same object must be reachable both by its index and by its id in the parameter
        // store.
        EXPECT_EQ (f, p.parameters.getParameter (row.id));
        EXPECT_EQ (f->getParameterIndex(), i);

        EXPECT_EQ (f->getParameterID(), juce::String (row.id));
        EXPECT_EQ (f->getVersionHint(), 1);
        EXPECT_EQ (f->getName (100), juce::String (row.name));
        EXPECT_EQ (f->getLabel(), juce::String (row.label));

        EXPECT_EQ (f->range.start, row.minimum);
        EXPECT_EQ (f->range.end, row.maximum);
        // Every parameter steps by 0.1 on a linear range, and the snapping and text tests below
        // rely on that step.
        EXPECT_EQ (f->range.interval, 0.1f);
        EXPECT_EQ (f->range.skew, 1.0f);
        EXPECT_FALSE (f->range.symmetricSkew);

        EXPECT_EQ (f->get(), row.defaultValue);
        EXPECT_EQ (harness::raw (p, row.id), row.defaultValue);
        // FLOAT_EQ rather than exact equality, because output's 2/3 is not exact in float.
        EXPECT_FLOAT_EQ (asHostSeesIt.getDefaultValue(), row.normalisedDefault);
        EXPECT_EQ (asHostSeesIt.getValue(), asHostSeesIt.getDefaultValue());
        EXPECT_EQ (f->getCurrentValueAsText(), juce::String (row.defaultText));

        EXPECT_EQ (f->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (f->isAutomatable());
        EXPECT_FALSE (f->isMetaParameter());
        EXPECT_FALSE (f->isOrientationInverted());
        EXPECT_FALSE (f->isDiscrete());
        EXPECT_FALSE (f->isBoolean());
    }

    // The tree is flat, with no groups, and there is no separate bypass parameter.
    EXPECT_TRUE (p.getParameterTree().getSubgroups (true).isEmpty());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (Parameters, NormalisedEndsMapToTheRangeEnds)
{
    OskevAudioProcessor p;

    for (const auto& row : table)
    {
        const auto& f = floatParameter (p, row.id);
        // Both ends must match exactly, since a linear range maps 0 to start and 1 to end.
        EXPECT_EQ (f.convertFrom0to1 (0.0f), row.minimum) << row.id;
        EXPECT_EQ (f.convertFrom0to1 (1.0f), row.maximum) << row.id;
    }

    // The two ranges that are not symmetric.
    harness::set (p, "output", 12.0f);
    // Setting the top of an asymmetric range stores exactly that value, and it reads back as
    // normalised 1.
    EXPECT_EQ (harness::raw (p, "output"), 12.0f);
    EXPECT_EQ (floatParameter (p, "output").getValue(), 1.0f);
    harness::set (p, "width", 200.0f);
    EXPECT_EQ (harness::raw (p, "width"), 200.0f);
    EXPECT_EQ (floatParameter (p, "width").getValue(), 1.0f);
}

TEST (Parameters, ValueTextsHaveOneDecimalAndNoLabel)
{
    OskevAudioProcessor p;
    const auto& mix = floatParameter (p, "mix");
    const auto& input = floatParameter (p, "input");
    const auto& width = floatParameter (p, "width");

    // The second argument is a maximum length. With 0 the full one-decimal text comes back, while
    // 3 cuts "100.0" to "100".
    EXPECT_EQ (mix.getText (1.0f, 0), "100.0");
    EXPECT_EQ (mix.getText (1.0f, 3), "100");
    EXPECT_EQ (width.getText (1.0f, 0), "200.0");
    EXPECT_EQ (input.getText (0.0f, 0), "-24.0");
    // -3.3 goes to normalised form and back, and still prints as -3.3 once snapped to the 0.1
    // step.
    EXPECT_EQ (input.getText (input.convertTo0to1 (-3.3f), 0), "-3.3");
    EXPECT_EQ (floatParameter (p, "low").getText (0.0f, 0), "-18.0");
}

TEST (Parameters, HostValuesSnapToTheNearestStep)
{
    OskevAudioProcessor p;
    auto& input = floatParameter (p, "input");

    // Input spans 48 dB, so 0.501 gives -24 + 0.501 * 48 = 0.048, which rounds to the 0.0 step.
    // 0.502 gives 0.096, which rounds to 0.1.
    input.setValueNotifyingHost (0.501f);
    EXPECT_EQ (harness::raw (p, "input"), 0.0f);
    EXPECT_EQ (input.getCurrentValueAsText(), "0.0");

    input.setValueNotifyingHost (0.502f);
    EXPECT_NEAR (harness::raw (p, "input"), 0.1f, 1.0e-6f);
    EXPECT_EQ (input.getCurrentValueAsText(), "0.1");

    auto& drive = floatParameter (p, "drive");
    drive.setValueNotifyingHost (0.12345f); // 12.345 %
    // 12.345 snaps to 12.3, and the tolerance allows for 12.3 not being exact in float.
    EXPECT_NEAR (harness::raw (p, "drive"), 12.3f, 1.0e-5f);
    EXPECT_EQ (drive.getCurrentValueAsText(), "12.3");
}

// Text entry reads the leading number as JUCE does, then snaps and clamps; a text that
// gives no finite number counts as 0, like any other text that is not a number.
TEST (Parameters, TextEntrySnapsClampsAndRefusesNonFiniteNumbers)
{
    // expected is the stored value after parsing, snapping and clamping, and roundTrip is its
    // one-decimal text.
    struct Case { const char* id; const char* text; float expected; const char* roundTrip; };

    // Leading spaces and a trailing unit are accepted. 1e39 is beyond float's range, so it counts
    // as no finite number and gives 0, while 1e30 is finite and clamps to the top of the range.
    const Case cases[] {
        { "input", "30", 24.0f, "24.0" },
        { "input", "-30", -24.0f, "-24.0" },
        { "input", "12.34", 12.3f, "12.3" },
        { "input", "-6 dB", -6.0f, "-6.0" },
        { "input", "  7.96", 8.0f, "8.0" },
        { "input", "abc", 0.0f, "0.0" },
        { "input", "", 0.0f, "0.0" },
        { "input", "nan", 0.0f, "0.0" },
        { "input", "NaN", 0.0f, "0.0" },
        { "input", " -nan", 0.0f, "0.0" },
        { "input", "inf", 0.0f, "0.0" },
        { "input", "-inf", 0.0f, "0.0" },
        { "input", "1e999", 0.0f, "0.0" },
        { "input", "-1e999", 0.0f, "0.0" },
        { "input", "1e39", 0.0f, "0.0" },
        { "input", "1e30", 24.0f, "24.0" },
        { "output", "30", 12.0f, "12.0" },
        { "output", "inf", 0.0f, "0.0" },
        { "drive", "nan", 0.0f, "0.0" },
        { "drive", "inf", 0.0f, "0.0" },
        { "drive", "150", 100.0f, "100.0" },
        { "drive", "-5", 0.0f, "0.0" },
        { "width", "1e999", 0.0f, "0.0" },
        { "width", "250", 200.0f, "200.0" },
        { "mix", "-inf", 0.0f, "0.0" },
        { "mix", "55.56", 55.6f, "55.6" },
    };

    OskevAudioProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " \"" << c.text << "\"");
        auto& f = floatParameter (p, c.id);

        const float normalised = f.getValueForText (c.text);
        // A non-finite normalised value ends the case here, before it is passed to the parameter.
        ASSERT_TRUE (std::isfinite (normalised));
        EXPECT_NEAR (f.convertFrom0to1 (normalised), c.expected, 1.0e-5f);
        // The parsed value's text must equal the text the parameter reports once that value has
        // been set.
        EXPECT_EQ (f.getText (normalised, 0), juce::String (c.roundTrip));

        // What a host does with the typed text: the value the audio thread reads stays finite.
        f.setValueNotifyingHost (normalised);
        EXPECT_NEAR (harness::raw (p, c.id), c.expected, 1.0e-5f);
        EXPECT_EQ (f.getCurrentValueAsText(), juce::String (c.roundTrip));
    }
}
