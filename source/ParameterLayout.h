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

// What the audio reads for a parameter that holds no finite number (JUCE's VST 3 wrapper passes a
// host's NaN on to the parameter), and what a save writes for it.
namespace ParameterFallbacks
{
    inline constexpr float input  = 0.0f;
    inline constexpr float low    = 0.0f;
    inline constexpr float mid    = 0.0f;
    inline constexpr float high   = 0.0f;
    inline constexpr float drive  = 0.0f;
    inline constexpr float width  = 100.0f;
    inline constexpr float mix    = 100.0f;
    inline constexpr float output = 0.0f;
}

/** The fallback of the parameter with this ID; 0 for an ID that is none of the eight. */
float parameterFallback (juce::StringRef parameterId) noexcept;

/** Reads a parameter's text the way JUCE's default does (the leading decimal number),
    except that a text giving no finite number ("nan", "inf") counts as no number at all. */
float parameterValueFromText (const juce::String& text);
