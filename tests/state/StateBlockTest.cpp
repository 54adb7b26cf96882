#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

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
