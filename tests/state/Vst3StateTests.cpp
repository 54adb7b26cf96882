// Saving and restoring through the built bundle's IComponent, as a host does with a project: the
// processor's block followed by JUCE's private trailer, the bypass state, and a state saved by one
// instance restored into a fresh one.

#include "BundleFixture.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr ParamID bypassId = 0x62797073;
constexpr int32 blockSize = 256;

using Bytes = std::vector<std::uint8_t>;

// Normalised values that fall on each parameter's 0.1 grid, so they come back exactly.
constexpr std::array<double, 8> settings { 0.25, 0.75, 0.5, 0.25, 0.5, 0.75, 0.25, 0.5 };

std::uint32_t readUint32 (const Bytes& b, size_t offset)
{
    std::uint32_t v = 0;

    for (size_t i = 0; i < 4; ++i)
        v |= (std::uint32_t) b[offset + i] << (8 * i);

    return v;
}

void append (Bytes& b, const std::string& s, bool withZero)
{
    b.insert (b.end(), s.begin(), s.end());

    if (withZero)
        b.push_back (0);
}

// The trailer JUCE's component writes behind the processor's block: eight zero bytes, its value
// tree "JUCEPrivateData" in JUCE's binary form holding the bool "Bypass", the tree's size as a
// 64-bit value and the 15 bytes "JUCEPrivateData".
Bytes expectedTrailer (bool bypassed)
{
    Bytes tree;
    append (tree, "JUCEPrivateData", true);
    tree.insert (tree.end(), { 1, 1 });                       // one property
    append (tree, "Bypass", true);
    tree.insert (tree.end(), { 1, 1, bypassed ? (std::uint8_t) 2 : (std::uint8_t) 3 });  // a bool
    tree.push_back (0);                                       // no children

    Bytes trailer (8, 0);
    trailer.insert (trailer.end(), tree.begin(), tree.end());

    for (size_t i = 0; i < 8; ++i)
        trailer.push_back ((std::uint8_t) (((std::uint64_t) tree.size() >> (8 * i)) & 0xff));

    append (trailer, "JUCEPrivateData", false);
    return trailer;
}

class Vst3State : public vst3host::BundleTest
{
protected:
    std::unique_ptr<vst3host::PluginInstance> newActivePlugin()
    {
        auto plugin = newPlugin();

        if (plugin != nullptr)
        {
            EXPECT_EQ (plugin->setupProcessing (48000.0, blockSize), kResultOk);
            EXPECT_EQ (plugin->activate(), kResultOk);
        }

        return plugin;
    }

    /** One block of a fixed stereo signal, with the given settings (and bypass, if at or above
        zero) sent as parameter changes at its start. */
    static std::array<std::vector<float>, 2> render (vst3host::PluginInstance& plugin, bool withSettings,
                                                     double bypass = -1.0)
    {
        std::array<std::vector<float>, 2> audio { std::vector<float> (blockSize), std::vector<float> (blockSize) };

        for (int i = 0; i < blockSize; ++i)
        {
            audio[0][(size_t) i] = 0.5f * std::sin (0.05f * (float) i);
            audio[1][(size_t) i] = 0.25f * std::cos (0.13f * (float) i);
        }

        vst3host::ParameterChanges changes;

        if (withSettings)
        {
            for (int32 i = 0; i < 8; ++i)
            {
                ParameterInfo info {};
                plugin.controller().getParameterInfo (i, info);
                changes.add (info.id, 0, settings[(size_t) i]);
            }
        }

        if (bypass >= 0.0)
            changes.add (bypassId, 0, bypass);

        EXPECT_EQ (plugin.processStereo (audio[0], audio[1], &changes), kResultOk);
        return audio;
    }

    static std::array<std::vector<float>, 2> unprocessed()
    {
        std::array<std::vector<float>, 2> audio { std::vector<float> (blockSize), std::vector<float> (blockSize) };

        for (int i = 0; i < blockSize; ++i)
        {
            audio[0][(size_t) i] = 0.5f * std::sin (0.05f * (float) i);
            audio[1][(size_t) i] = 0.25f * std::cos (0.13f * (float) i);
        }

        return audio;
    }

    static double normalised (vst3host::PluginInstance& plugin, int32 index)
    {
        ParameterInfo info {};
        plugin.controller().getParameterInfo (index, info);
        return plugin.controller().getParamNormalized (info.id);
    }

};
} // namespace

TEST_F (Vst3State, IsTheProcessorBlockFollowedByJucesTrailer)
{
    auto plugin = newActivePlugin();
    ASSERT_NE (plugin, nullptr);

    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "not bypassed");
        render (*plugin, false, bypassed ? 1.0 : 0.0);

        tresult result = kResultFalse;
        const auto state = plugin->getState (&result);
        ASSERT_EQ (result, kResultOk);
        ASSERT_GT (state.size(), 9u);

        EXPECT_EQ (readUint32 (state, 0), 0x21324356u);
        const auto blockLength = (size_t) readUint32 (state, 4) + 9;
        ASSERT_LE (blockLength, state.size());

        const std::string text (state.begin() + 8, state.begin() + (long) blockLength - 1);
        EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>", 0), 0u);
        EXPECT_EQ (state[blockLength - 1], 0);

        const Bytes trailer (state.begin() + (long) blockLength, state.end());
        EXPECT_EQ (trailer, expectedTrailer (bypassed));
    }
}

TEST_F (Vst3State, RestoresIntoAFreshInstance)
{
    auto original = newActivePlugin();
    ASSERT_NE (original, nullptr);
    const auto expected = render (*original, true);
    const auto state = original->getState();
    ASSERT_FALSE (state.empty());

    auto fresh = newActivePlugin();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->setState (state), kResultOk);

    for (int32 i = 0; i < 8; ++i)
        EXPECT_NEAR (normalised (*fresh, i), settings[(size_t) i], 1.0e-6) << "parameter " << i;

    EXPECT_EQ (fresh->controller().getParamNormalized (bypassId), 0.0);

    // Its first block sounds as the original's first block did with the settings sent to it,
    // and not as a plug-in at its defaults.
    EXPECT_EQ (render (*fresh, false), expected);

    auto atDefaults = newActivePlugin();
    ASSERT_NE (atDefaults, nullptr);
    EXPECT_NE (render (*atDefaults, false), expected);

    // The processor's block alone, as a host that stored no trailer hands it over, restores too.
    const auto blockLength = (size_t) readUint32 (state, 4) + 9;
    auto another = newActivePlugin();
    ASSERT_NE (another, nullptr);
    EXPECT_EQ (another->setState (Bytes (state.begin(), state.begin() + (long) blockLength)), kResultOk);
    EXPECT_EQ (render (*another, false), expected);
}

TEST_F (Vst3State, BringsBackTheBypassState)
{
    auto bypassed = newActivePlugin();
    auto active = newActivePlugin();
    ASSERT_NE (bypassed, nullptr);
    ASSERT_NE (active, nullptr);
    render (*bypassed, true, 1.0);
    render (*active, false, 0.0);
    const auto bypassedState = bypassed->getState();
    const auto activeState = active->getState();

    auto restored = newActivePlugin();
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->setState (bypassedState), kResultOk);
    EXPECT_EQ (restored->controller().getParamNormalized (bypassId), 1.0);
    EXPECT_EQ (render (*restored, false), unprocessed());

    // And back: a state saved without bypass switches it off again.
    ASSERT_EQ (restored->setState (activeState), kResultOk);
    EXPECT_EQ (restored->controller().getParamNormalized (bypassId), 0.0);
    EXPECT_NE (render (*restored, false), unprocessed());
}

// The host sends NaN for Field Drive; the audio reads it as 0 %. A project saved then and loaded
// into a fresh instance must sound the same, not come back at the default of 6 %.
TEST_F (Vst3State, AParameterTheHostSetToNaNSoundsTheSameAfterAReload)
{
    auto original = newActivePlugin();
    ASSERT_NE (original, nullptr);
    render (*original, true);

    ParameterInfo drive {};
    ASSERT_EQ (original->controller().getParameterInfo (4, drive), kResultOk);
    ASSERT_EQ (vst3host::toAscii (drive.title), "Field Drive");

    vst3host::ParameterChanges changes;
    changes.add (drive.id, 0, std::numeric_limits<double>::quiet_NaN());
    auto audio = unprocessed();
    ASSERT_EQ (original->processStereo (audio[0], audio[1], &changes), kResultOk);

    const auto state = original->getState();
    ASSERT_GT (state.size(), 9u);
    const std::string text (state.begin() + 8, state.begin() + 8 + (long) readUint32 (state, 4));
    EXPECT_NE (text.find ("<PARAM id=\"drive\" value=\"0.0\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.find ("nan"), std::string::npos) << text;

    auto fresh = newActivePlugin();
    ASSERT_NE (fresh, nullptr);
    ASSERT_EQ (fresh->setState (state), kResultOk);

    // Both from a fresh filter history.
    ASSERT_EQ (original->deactivate(), kResultOk);
    ASSERT_EQ (original->activate(), kResultOk);
    EXPECT_EQ (render (*fresh, false), render (*original, false));
}
