// The parameters as the edit controller lists them: the eight of the effect, then "Bypass".

#include "BundleFixture.h"
#include "Vst3Host.h"

#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
    // A parameter's VST 3 ID: the 31-multiplier hash of its ID string, kept to 31 bits.
    constexpr ParamID hashedId (const char* id)
    {
        uint32 h = 0;

        for (; *id != 0; ++id)
            h = 31u * h + static_cast<unsigned char> (*id);

        return h & 0x7FFFFFFFu;
    }

    // Worked by hand, so the hash above is checked as well.
    static_assert (hashedId ("mix") == 108124u && hashedId ("low") == 107348u);

    struct ExpectedParameter
    {
        const char* id;
        const char* title;
        const char* units;
        double defaultNormalised;
    };

    const ExpectedParameter expectedParameters[] = {
        { "input", "Input", " dB", 0.5 },
        { "low", "Low EQ", " dB", 0.5 },
        { "mid", "Mid EQ", " dB", 0.5 },
        { "high", "High EQ", " dB", 0.5 },
        { "drive", "Field Drive", " %", 0.06 },
        { "width", "Spatial Width", " %", 0.5 },
        { "mix", "Wet Mix", " %", 1.0 },
        { "output", "Output", " dB", 2.0 / 3.0 },
    };

    constexpr ParamID bypassId = 0x62797073;

    class Parameters : public vst3host::PluginTest
    {
    protected:
    };
}

TEST_F (Parameters, ListsTheEightInOrderThenBypass)
{
    auto& controller = plugin->controller();
    ASSERT_EQ (controller.getParameterCount(), 9);

    for (int32 i = 0; i < 8; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (info.id, hashedId (expected.id));
        EXPECT_EQ (vst3host::toAscii (info.title), expected.title);
        EXPECT_EQ (vst3host::toAscii (info.units), expected.units);
        // Stored as a 32-bit float by the parameter, widened for the host.
        EXPECT_EQ (static_cast<float> (info.defaultNormalizedValue), static_cast<float> (expected.defaultNormalised));
        EXPECT_EQ (info.flags, static_cast<int32> (ParameterInfo::kCanAutomate));
        EXPECT_EQ (info.stepCount, 0);
        EXPECT_EQ (info.unitId, kRootUnitId);
        EXPECT_EQ (static_cast<float> (controller.getParamNormalized (info.id)), static_cast<float> (expected.defaultNormalised));
    }

    ParameterInfo bypass {};
    ASSERT_EQ (controller.getParameterInfo (8, bypass), kResultOk);
    EXPECT_EQ (bypass.id, bypassId);
    EXPECT_EQ (vst3host::toAscii (bypass.title), "Bypass");
    EXPECT_EQ (bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
}

// JUCE's controller reports plain values equal to the normalised ones; the texts show the unit
// values of the ranges.
TEST_F (Parameters, ValueTextsFollowTheRanges)
{
    auto& controller = plugin->controller();

    struct Case
    {
        const char* id;
        double normalised;
        const char* text;
    };

    const Case cases[] = {
        { "output", 1.0, "12.0" },
        { "output", 0.0, "-24.0" },
        { "width", 1.0, "200.0" },
        { "drive", 0.06, "6.0" },
        { "input", 0.5, "0.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + c.text);
        const auto id = hashedId (c.id);

        String128 text {};
        ASSERT_EQ (controller.getParamStringByValue (id, c.normalised, text), kResultOk);
        EXPECT_EQ (vst3host::toAscii (text), c.text);
    }
}
