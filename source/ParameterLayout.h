#pragma once

#include <juce_core/juce_core.h>

// The IDs under which the processor reads its parameters and the saved state stores them.
namespace ParameterIds
{
    inline constexpr const char* input  = "input";
    inline constexpr const char* low    = "low";
    inline constexpr const char* mid    = "mid";
    inline constexpr const char* high   = "high";
    inline constexpr const char* drive  = "drive";
    inline constexpr const char* width  = "width";
    inline constexpr const char* mix    = "mix";
    inline constexpr const char* output = "output";
}

/** Reads a parameter's text the way JUCE's default does (the leading decimal number),
    except that a text giving no finite number ("nan", "inf") counts as no number at all. */
float parameterValueFromText (const juce::String& text);
