#pragma once

// Drives a real OskevAudioProcessor the way a host does: parameter changes through the parameter
// objects, audio through processBlock on buffers that refer to the test's own arrays.

#include "ParameterLayout.h"
#include "PluginProcessor.h"
#include "ReferenceChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace harness
{

inline juce::RangedAudioParameter& parameter (const OskevAudioProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

/** Sets a parameter to a value in its own unit, as a host does: normalised, with notification. */
inline void set (OskevAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

/** The value the audio thread reads: the store's raw value, snapped to the parameter's step. */
inline float raw (const OskevAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline void apply (OskevAudioProcessor& p, const reference::Params& v)
{
    set (p, ParameterIds::input, v.input);
    set (p, ParameterIds::low, v.low);
    set (p, ParameterIds::mid, v.mid);
    set (p, ParameterIds::high, v.high);
    set (p, ParameterIds::drive, v.drive);
    set (p, ParameterIds::width, v.width);
    set (p, ParameterIds::mix, v.mix);
    set (p, ParameterIds::output, v.output);
}

/** The values the processor holds now, for the model to use. */
inline reference::Params current (const OskevAudioProcessor& p)
{
    reference::Params v;
    v.input = raw (p, ParameterIds::input);
    v.low = raw (p, ParameterIds::low);
    v.mid = raw (p, ParameterIds::mid);
    v.high = raw (p, ParameterIds::high);
    v.drive = raw (p, ParameterIds::drive);
    v.width = raw (p, ParameterIds::width);
    v.mix = raw (p, ParameterIds::mix);
    v.output = raw (p, ParameterIds::output);
    return v;
}

struct Stereo
{
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
};

/** Calls fn (start, length) for consecutive blocks whose lengths cycle through the pattern (which
    may hold empty blocks but needs one that is not). */
inline void forEachBlock (std::size_t total, const std::vector<int>& pattern,
                          const std::function<void (std::size_t, int)>& fn)
{
    std::size_t start = 0;

    for (std::size_t k = 0; start < total; ++k)
    {
        const auto length = std::min (static_cast<std::size_t> (pattern[k % pattern.size()]), total - start);
        fn (start, static_cast<int> (length));
        start += length;
    }
}

inline void processBlock (OskevAudioProcessor& p, float* left, float* right, int numFrames)
{
    float* channels[] { left, right };
    juce::AudioBuffer<float> buffer (channels, 2, numFrames);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

inline void process (OskevAudioProcessor& p, Stereo& audio, const std::vector<int>& blocks)
{
    forEachBlock (audio.size(), blocks, [&] (std::size_t start, int length)
    {
        processBlock (p, audio.left.data() + start, audio.right.data() + start, length);
    });
}

inline void process (reference::Chain& chain, const reference::Params& v, Stereo& audio,
                     const std::vector<int>& blocks)
{
    forEachBlock (audio.size(), blocks, [&] (std::size_t start, int length)
    {
        chain.processBlock (v, audio.left.data() + start, audio.right.data() + start, length);
    });
}

/** What the model gives for the audio, from fresh history at the rate, in the given blocks. */
inline Stereo modelOutput (double rate, const reference::Params& v, Stereo audio, const std::vector<int>& blocks)
{
    reference::Chain chain;
    chain.prepare (rate, v);
    process (chain, v, audio, blocks);
    return audio;
}

/** Bit-for-bit equality of two sample arrays; names the first sample that differs. */
inline testing::AssertionResult sameBits (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();

    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0)
            return testing::AssertionFailure() << "first difference at sample " << i << ": "
                                               << testing::PrintToString (actual[i]) << " against "
                                               << testing::PrintToString (expected[i]);

    return testing::AssertionSuccess();
}

inline testing::AssertionResult sameBits (const Stereo& actual, const Stereo& expected)
{
    if (auto r = sameBits (actual.left, expected.left); ! r)
        return testing::AssertionFailure() << "left: " << r.message();

    if (auto r = sameBits (actual.right, expected.right); ! r)
        return testing::AssertionFailure() << "right: " << r.message();

    return testing::AssertionSuccess();
}

/** Bit-for-bit equality of two filter banks: the plug-in's or the model's, the same nine floats
    per section in the same order. */
template <typename Bank>
testing::AssertionResult sameFilters (const brelvatik::FilterBank& actual, const Bank& expected)
{
    static_assert (sizeof (Bank) == sizeof (brelvatik::FilterBank), "nine floats per section, six sections");

    if (std::memcmp (&actual, &expected, sizeof (brelvatik::FilterBank)) == 0)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "the filter sections differ";
}

} // namespace harness
