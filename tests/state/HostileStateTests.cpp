// Blocks that a crafted, damaged or foreign project can hand over, restored through the built bundle
// as a host restores a project (IComponent::setState, then IEditController::setComponentState). Each
// is either ignored, every setting staying as it was, or restored; none may take more than a second,
// and each runs on a stack of 1 MB, as a Windows host's main thread has.

#include "BundleFixture.h"
#include "HostileBlocks.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace hostile;

namespace
{
using Settings = std::array<double, 8>;

// Normalised values on each parameter's 0.1 grid, so that they come back exactly.
constexpr Settings savedSettings  { 0.25, 0.75, 0.5, 0.25, 0.5, 0.75, 0.25, 0.5 };
constexpr Settings settingsBefore { 0.5, 0.25, 0.75, 0.5, 0.25, 0.5, 0.75, 0.25 };

constexpr auto timeBound = std::chrono::seconds (1);
constexpr ParamID bypassId = 0x62797073;
constexpr size_t stackSize = 1 << 20;

enum class Outcome { ignored, restored };

struct HostileCase
{
    std::string name;
    Bytes bytes;            // handed to the component as they are
    Outcome outcome;        // restored: the saved settings come back
    bool bypassed = false;        // the bypass afterwards
    bool bypassedBefore = false;  // the bypass before
};

/** A state as the module saved it with savedSettings: the whole of it (the processor's block and
    JUCE's trailer) and the XML text of the processor's block. */
struct SavedState
{
    Bytes whole;
    std::string text;
};

std::vector<HostileCase> hostileCases (const SavedState& saved)
{
    const auto& text = saved.text;
    const auto block = [] (const std::string& t) { return stateBlock (t); };

    // The saved text with the first parameter's value left out, or with the whole parameter left
    // out: the next save adds them back.
    const auto firstParameter = text.find ("<PARAM ");
    const auto valueAt = text.find (" value=\"", firstParameter);
    const auto withoutFirstValue = text.substr (0, valueAt) + text.substr (text.find ('"', valueAt + 8) + 1);
    const auto withoutFirstParameter = text.substr (0, firstParameter)
                                     + text.substr (text.find ("/>", firstParameter) + 2);

    // The trailer: its size field, and the private data behind it, which holds the bypass.
    using namespace trailer;
    const auto processorBlock = stateBlock (text);
    const auto bypassOn = tree (1, bypassProperty (true));
    const auto bypassOff = tree (1, bypassProperty (false));

    // With the bypass on before, a trailer read from anywhere switches it off: these rows show a
    // size field that is taken though it does not fit, or refused though it does.
    const auto withSize = [&] (std::uint64_t size) { return behind (processorBlock, bypassOff, size); };
    const auto fits = processorBlock.size() + bypassOff.size();  // the largest size inside the block
    Bytes hugePropertyCount;
    appendString (hugePropertyCount, "JUCEPrivateData");
    hugePropertyCount.insert (hugePropertyCount.end(), { 4, 0xff, 0xff, 0xff, 0x7f });
    Bytes hugeChildCount;
    appendString (hugeChildCount, "JUCEPrivateData");
    appendCount (hugeChildCount, 0);
    hugeChildCount.insert (hugeChildCount.end(), { 4, 0xff, 0xff, 0xff, 0x7f });
    Bytes hugeBinary = bypassProperty (true);
    appendString (hugeBinary, "Blob");
    hugeBinary.insert (hugeBinary.end(), { 4, 0xff, 0xff, 0xff, 0x7f, 8 });
    // The bypass and a property without a value whose name makes the data `size` bytes long.
    const auto privateDataOf = [] (size_t size)
    {
        auto properties = bypassProperty (true);
        appendString (properties, std::string (size - tree (2, properties).size() - 2, 'n'));
        appendCount (properties, 0);
        return tree (2, properties);
    };
    auto otherProperties = bypassProperty (true);
    appendString (otherProperties, "Other");
    appendCount (otherProperties, 3);
    otherProperties.insert (otherProperties.end(), { 5, 'a', 0 });

    return {
        { "the saved state", saved.whole, Outcome::restored },
        { "the processor's block alone", block (text), Outcome::restored },

        // Nesting: JUCE's parser recurses once a level.
        { "40000 levels of nesting", block (withContent (text, nested (40000))), Outcome::ignored },
        { "5000 levels of nesting", block (withContent (text, nested (5000))), Outcome::ignored },
        { "64 levels of nesting", block (withContent (text, nested (maxDepth - 1))), Outcome::restored },
        { "65 levels of nesting", block (withContent (text, nested (maxDepth))), Outcome::ignored },

        // Attributes on one element.
        { "80000 repeated attributes", block (withAttributesOnAParameter (text, repeated (" x=\"1\"", 80000))),
          Outcome::ignored },
        { "160000 distinct attributes", block (withAttributesOnAParameter (text, distinctAttributes (160000))),
          Outcome::ignored },
        { "256 attributes on a parameter",
          block (withAttributesOnAParameter (text, distinctAttributes (maxAttributesPerElement - 2))), Outcome::restored },
        { "256 attributes on a parameter, one name repeated",
          block (withAttributesOnAParameter (text, repeated (" x=\"1\"", maxAttributesPerElement - 2))),
          Outcome::restored },
        { "256 attributes on a parameter without its value, which the next save adds",
          block (withAttributesOnAParameter (withoutFirstValue, distinctAttributes (maxAttributesPerElement - 1))),
          Outcome::ignored },
        { "257 attributes on a parameter",
          block (withAttributesOnAParameter (text, distinctAttributes (maxAttributesPerElement - 1))), Outcome::ignored },

        // Counts in all.
        { "65536 elements", block (withContent (text, repeated ("<x/>", maxElements - savedElements))), Outcome::restored },
        { "65537 elements", block (withContent (text, repeated ("<x/>", maxElements - savedElements + 1))),
          Outcome::ignored },
        { "65536 elements without a parameter, which the next save adds",
          block (withContent (withoutFirstParameter, repeated ("<x/>", maxElements - savedElements + 1))),
          Outcome::ignored },
        { "65536 elements and a CDATA section",
          block (withContent (text, repeated ("<x/>", maxElements - savedElements) + "<![CDATA[]]>")), Outcome::ignored },
        { "131072 attributes", block (withContent (text, attributesInAll (maxAttributes))), Outcome::restored },
        { "131073 attributes", block (withContent (text, attributesInAll (maxAttributes + 1))), Outcome::ignored },
        { "4096 names", block (withContent (text, distinctElements (maxNames - savedNames))), Outcome::restored },
        { "4097 names", block (withContent (text, distinctElements (maxNames - savedNames + 1))), Outcome::ignored },
        { "every bound at once", block (everyBound (text)), Outcome::restored },

        // Well-formed documents in forms our own save does not write.
        { "comment holding & and <?", block (withContent (text, "<!-- a & b <?x?> -->")), Outcome::restored },
        { "CDATA section holding &", block (withContent (text, "<![CDATA[a & b]]>")), Outcome::restored },
        { "processing instruction before the root", block (withProlog (text, "<?x a & b?>")), Outcome::restored },
        { "16 MB comment", block (withContent (text, "<!--" + std::string (16 << 20, 'c') + "-->")), Outcome::restored },

        // JUCE's parser never returns from this one.
        { "processing instruction followed by text in an element", block (withContent (text, "<?x?>t")),
          Outcome::ignored },

        // A trailer size that does not fit makes the whole block unusable.
        { "trailer size 0x7ffffffff0000000", withSize (0x7ffffffff0000000ull), Outcome::ignored, true, true },
        { "trailer size 2^64 - 1", withSize (~0ull), Outcome::ignored, true, true },
        { "trailer size one byte beyond the block", withSize (fits + 1), Outcome::ignored, true, true },
        { "trailer alone, its size one byte beyond it", behind ({}, {}, 1), Outcome::ignored, true, true },

        // A size that fits is taken as it is: here the processor gets no byte, and the private data
        // (the processor's text in the first row, one without the bypass) switches the bypass off.
        { "trailer size taking in the processor's block", withSize (fits), Outcome::ignored, false, true },
        { "trailer alone, its size fitting exactly", behind ({}, bypassOff), Outcome::ignored, false, true },

        // Private data beyond its bounds, or that does not parse, is ignored; the block is not.
        { "private data with the bypass", behind (processorBlock, bypassOn), Outcome::restored, true },
        { "private data with the bypass among other properties",
          behind (processorBlock, tree (2, otherProperties)), Outcome::restored, true },
        { "private data of 100000 nested children", behind (processorBlock, nestedTree (100000)),
          Outcome::restored },
        { "private data of 10000 nested children", behind (processorBlock, nestedTree (10000)),
          Outcome::restored },
        { "private data nested 8 levels", behind (processorBlock, nestedTree (7)), Outcome::restored, true },
        { "private data nested 9 levels", behind (processorBlock, nestedTree (8)), Outcome::restored },
        { "private data with 2^31 - 1 properties", behind (processorBlock, hugePropertyCount),
          Outcome::restored },
        { "private data with 2^31 - 1 children", behind (processorBlock, hugeChildCount),
          Outcome::restored },
        { "private data with a binary value of 2 GB", behind (processorBlock, tree (2, hugeBinary)),
          Outcome::restored },
        { "private data of 4096 bytes", behind (processorBlock, privateDataOf (4096)), Outcome::restored, true },
        { "private data of 4097 bytes", behind (processorBlock, privateDataOf (4097)), Outcome::restored },
    };
}

/** Runs `work` on a thread of its own with a stack of the given size. */
void runOnStack (size_t size, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ (pthread_attr_init (&attributes), 0);
    ASSERT_EQ (pthread_attr_setstacksize (&attributes, size), 0);

    pthread_t thread;
    const auto run = [] (void* w) -> void* { (*static_cast<const std::function<void()>*> (w))(); return nullptr; };
    const auto created = pthread_create (&thread, &attributes, run, const_cast<std::function<void()>*> (&work));
    pthread_attr_destroy (&attributes);
    ASSERT_EQ (created, 0);
    pthread_join (thread, nullptr);
}

class HostileState : public vst3host::BundleTest
{
protected:
    Settings settingsOf (vst3host::PluginInstance& plugin)
    {
        Settings s {};

        for (int32 i = 0; i < 8; ++i)
        {
            ParameterInfo info {};
            plugin.controller().getParameterInfo (i, info);
            s[(size_t) i] = plugin.controller().getParamNormalized (info.id);
        }

        return s;
    }

    void expectSettings (vst3host::PluginInstance& plugin, const Settings& expected)
    {
        const auto actual = settingsOf (plugin);

        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << "parameter " << i;
    }

    /** The whole state of an instance given these settings as automation of its first block. */
    Bytes stateWith (const Settings& settings, bool bypassed = false)
    {
        auto plugin = newPlugin();

        if (plugin == nullptr)
            return {};

        EXPECT_EQ (plugin->setupProcessing (48000.0, 64), kResultOk);
        EXPECT_EQ (plugin->activate(), kResultOk);

        vst3host::ParameterChanges changes;

        for (int32 i = 0; i < 8; ++i)
        {
            ParameterInfo info {};
            plugin->controller().getParameterInfo (i, info);
            changes.add (info.id, 0, settings[(size_t) i]);
        }

        changes.add (bypassId, 0, bypassed ? 1.0 : 0.0);
        std::vector<float> left (64), right (64);
        EXPECT_EQ (plugin->processStereo (left, right, &changes), kResultOk);
        return plugin->getState();
    }

};
} // namespace

TEST_F (HostileState, EachBlockIsIgnoredOrRestoredWithinASecond)
{
    using Clock = std::chrono::steady_clock;

    const auto before = stateWith (settingsBefore);
    const auto beforeBypassed = stateWith (settingsBefore, true);
    const SavedState saved { stateWith (savedSettings), {} };
    ASSERT_GT (before.size(), 8u);
    ASSERT_GT (saved.whole.size(), 8u);

    for (auto& c : hostileCases ({ saved.whole, textOf (saved.whole) }))
    {
        SCOPED_TRACE (c.name);

        auto plugin = newPlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->setState (c.bypassedBefore ? beforeBypassed : before), kResultOk);
        expectSettings (*plugin, settingsBefore);
        ASSERT_EQ (plugin->controller().getParamNormalized (bypassId), c.bypassedBefore ? 1.0 : 0.0);

        Clock::duration took {};
        runOnStack (stackSize, [&]
        {
            const auto start = Clock::now();
            plugin->setState (c.bytes);
            took = Clock::now() - start;
        });

        EXPECT_LT (took, timeBound) << c.bytes.size() << " bytes";
        expectSettings (*plugin, c.outcome == Outcome::restored ? savedSettings : settingsBefore);
        EXPECT_EQ (plugin->controller().getParamNormalized (bypassId), c.bypassed ? 1.0 : 0.0);

        // What was restored is saved again as it came, and at no greater cost.
        if (c.outcome == Outcome::restored)
        {
            Bytes again;
            runOnStack (stackSize, [&]
            {
                const auto start = Clock::now();
                again = plugin->getState();
                took = Clock::now() - start;
            });

            EXPECT_LT (took, timeBound);

            auto reloaded = newPlugin();
            ASSERT_NE (reloaded, nullptr);
            ASSERT_EQ (reloaded->setState (before), kResultOk);
            ASSERT_EQ (reloaded->setState (again), kResultOk);
            expectSettings (*reloaded, savedSettings);
        }
    }
}
