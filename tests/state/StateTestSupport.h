/*
 * Helpers shared by the state tests. The order of ids fixes what each slot of Values means and the
 * order of the children that childrenFor builds. setValue and values work in real units,
 * converting through each parameter's range. save and restore wrap getStateInformation and
 * setStateInformation, and xmlText with block builds state blocks by hand in the layout that the
 * processor saves.
 */
#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

// Small helpers shared by the state tests: the eight IDs, reading and setting values in real units,
// and hand-made state blocks.
namespace statetest
{
inline const std::array<const char*, 8> ids { "input", "low", "mid", "high", "drive", "width", "mix", "output" };

using Values = std::array<float, 8>;

// Dereferences the lookup unchecked, so id must name one of the processor's parameters.
inline juce::RangedAudioParameter& parameter (OskevAudioProcessor& p, const char* id)
{
    return *p.parameters.getParameter (id);
}

inline void setValue (OskevAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    // setValueNotifyingHost takes a normalised value, so the real value is first mapped into 0 to
    // 1 through the parameter's range.
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

inline void setValues (OskevAudioProcessor& p, const Values& values)
{
    for (size_t i = 0; i < ids.size(); ++i)
        setValue (p, ids[i], values[i]);
}

inline Values values (const OskevAudioProcessor& p)
{
    Values v {};

    for (size_t i = 0; i < ids.size(); ++i)
        v[i] = p.getParameterValue (ids[i], -12345.0f);

    return v;
}

inline juce::MemoryBlock save (OskevAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (OskevAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

struct Child
{
    std::string id;
    std::optional<std::string> value;
};

// Writes the one-line form that the processor's own save starts with, one space after the
// declaration. IDs and values are pasted in unescaped.
inline std::string xmlText (const std::vector<Child>& children, const std::string& root = "PARAMETERS")
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">";

    for (const auto& c : children)
    {
        text += "<PARAM id=\"" + c.id + "\"";

        if (c.value)
            text += " value=\"" + *c.value + "\"";

        text += "/>";
    }

    return text + "</" + root + ">";
}

inline std::vector<Child> childrenFor (const Values& v)
{
    std::vector<Child> children;

    for (size_t i = 0; i < ids.size(); ++i)
        children.push_back ({ ids[i], juce::String (v[i]).toStdString() });

    return children;
}

inline void putUint32 (std::vector<unsigned char>& bytes, size_t offset, juce::uint32 value)
{
    // Little-endian, low byte first: 0x21324356 is written as 0x56, 0x43, 0x32, 0x21.
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = (unsigned char) ((value >> (8 * i)) & 0xff);
}

/** A state block around the given text; the length field is the text's byte count unless given. */
inline std::vector<unsigned char> block (const std::string& text,
                                         std::optional<juce::uint32> lengthField = std::nullopt,
                                         juce::uint32 magic = 0x21324356)
{
    // Eight header bytes, the text, then one byte left at zero as the terminator. For a 10-byte
    // text this gives 19 bytes with a length field of 10.
    std::vector<unsigned char> bytes (8 + text.size() + 1, 0);
    putUint32 (bytes, 0, magic);
    putUint32 (bytes, 4, lengthField.value_or ((juce::uint32) text.size()));
    std::copy (text.begin(), text.end(), bytes.begin() + 8);
    return bytes;
}
} // namespace statetest
