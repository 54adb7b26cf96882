#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace statetest;

namespace
{
juce::uint32 readUint32 (const juce::MemoryBlock& b, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset);
}

std::string textOf (const juce::MemoryBlock& b)
{
    return std::string (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9);
}
} // namespace

TEST (StateBlock, HasMagicLengthOneLineOfXmlAndTerminatingZero)
{
    OskevAudioProcessor p;
    setValues (p, { 1.5f, -2.0f, 3.0f, -4.0f, 50.0f, 150.0f, 25.0f, -6.0f });

    const auto b = save (p);
    ASSERT_GT (b.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (b.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (readUint32 (b, 4), b.getSize() - 9);
    EXPECT_EQ (bytes[b.getSize() - 1], 0x00);

    const auto text = textOf (b);
    EXPECT_EQ (std::strlen (text.c_str()), text.size()) << "a zero byte inside the text";
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>", 0), 0u) << text;
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos) << text;
    EXPECT_EQ (text.substr (text.size() - 13), "</PARAMETERS>");

    // The text is the store's tree: one PARAM child per parameter, with its current value.
    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 8);

    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto* child = xml->getChildByAttribute ("id", ids[i]);
        ASSERT_NE (child, nullptr) << ids[i];
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value", -999.0), values (p)[i]) << ids[i];
    }
}

TEST (StateBlock, SavingOverABlockThatHeldDataReplacesItExactly)
{
    OskevAudioProcessor p;
    const auto fresh = save (p);

    juce::MemoryBlock used (fresh.getSize() * 3, false);
    used.fillWith (0xab);
    p.getStateInformation (used);

    EXPECT_EQ (used.getSize(), readUint32 (used, 4) + 9);
    EXPECT_EQ (used, fresh);
}

// A host can set a parameter to NaN; the audio then reads it as its fallback. A save writes that
// fallback, not "nan" (which a restore would read as no value and replace with the default), so a
// reload sounds as the processor did before it.
TEST (StateBlock, AParameterHoldingNaNIsSavedAsWhatTheAudioReads)
{
    // 0 dB, 0 % drive, 100 % width and mix; the values before are neither these nor the defaults.
    const Values fallbacks { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 0.0f };
    const Values before { 3.0f, -4.0f, 5.0f, -6.0f, 40.0f, 150.0f, 70.0f, -3.0f };
    constexpr int numSamples = 512;

    const auto render = [] (OskevAudioProcessor& p)
    {
        p.prepareToPlay (48000.0, numSamples);
        std::vector<float> left (numSamples), right (numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) i] = 0.02f * std::sin (0.05f * (float) i);
            right[(size_t) i] = 0.01f * std::sin (0.11f * (float) i);
        }

        float* channels[] { left.data(), right.data() };
        juce::AudioBuffer<float> buffer (channels, 2, numSamples);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return std::make_pair (left, right);
    };

    for (size_t i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE (ids[i]);

        OskevAudioProcessor p;
        setValues (p, before);
        parameter (p, ids[i]).setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE (std::isnan (p.getParameterValue (ids[i], 0.0f)));

        const auto saved = save (p);
        const auto text = textOf (saved);
        EXPECT_EQ (text.find ("nan"), std::string::npos) << text;
        EXPECT_EQ (text.find ("inf"), std::string::npos) << text;

        const auto xml = juce::parseXML (juce::String (text));
        ASSERT_NE (xml, nullptr);
        const auto* child = xml->getChildByAttribute ("id", ids[i]);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ ((float) child->getDoubleAttribute ("value", -999.0), fallbacks[i]);

        OskevAudioProcessor reloaded;
        restore (reloaded, saved);
        auto expected = before;
        expected[i] = fallbacks[i];
        EXPECT_EQ (values (reloaded), expected);

        EXPECT_EQ (render (reloaded), render (p));
    }

    // Nor does a child that no parameter reads keep such a value from a restored block.
    OskevAudioProcessor p;
    auto children = childrenFor (before);
    children.push_back ({ "unknown", std::string ("nan") });
    const auto bytes = block (xmlText (children));
    p.setStateInformation (bytes.data(), (int) bytes.size());
    const auto text = textOf (save (p));
    EXPECT_NE (text.find ("<PARAM id=\"unknown\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.find ("nan"), std::string::npos) << text;
}
