#include "HostileBlocks.h"
#include "ModuleLoader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// Restoring a state through the built module's IComponent::setState, as a host does on opening a
// project, for blocks of 1 KB to 16 MB: ordinary ones (a saved state with a long comment in it, or
// with foreign children of 512 bytes each) and hostile ones (nested elements, one attribute
// repeated, distinct attributes, empty elements, as deep or as many as the size makes them; JUCE's
// trailer holding a value tree nested as deep as the size makes it, or giving a size beyond the
// block), and the block that reaches every bound at once. The figures are bytes per second, steady where the
// time grows in proportion to the size; each is labelled with what the module made of the block.
namespace
{
using namespace hostile;

enum class Kind { comment, children, nesting, repeatedAttribute, distinctAttributes, elements, everyBound,
                  privateData, trailerSize };

/** The state of an instance whose settings are not the defaults, as the module saves it. */
Bytes savedState (vst3host::Module& module, std::string& error)
{
    auto plugin = vst3host::PluginInstance::create (module, error);

    if (plugin == nullptr)
        return {};

    plugin->setupProcessing (48000.0, 64);
    plugin->activate();
    vst3host::ParameterChanges changes;

    for (Steinberg::int32 i = 0; i < 8; ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        plugin->controller().getParameterInfo (i, info);
        changes.add (info.id, 0, i % 2 == 0 ? 0.25 : 0.75);
    }

    std::vector<float> left (64), right (64);
    plugin->processStereo (left, right, &changes);
    return plugin->getState();
}

/** A text of about `size` bytes: the saved one with markup of the given kind added. */
std::string textOfSize (Kind kind, const std::string& saved, size_t size)
{
    const auto room = (int) (size > saved.size() ? size - saved.size() : 0);

    switch (kind)
    {
        case Kind::comment:
            return withContent (saved, "<!--" + std::string ((size_t) std::max (0, room - 7), 'c') + "-->");

        case Kind::children:
        {
            const std::string head = "<PARAM id=\"foreign\" text=\"", tail = "\"/>";
            const auto child = head + std::string (512 - head.size() - tail.size(), 'c') + tail;
            return withContent (saved, repeated (child, std::max (1, room / 512)));
        }

        case Kind::nesting:            return withContent (saved, nested (room / 7));
        case Kind::repeatedAttribute:  return withAttributesOnAParameter (saved, repeated (" x=\"1\"", room / 6));
        case Kind::distinctAttributes: return withAttributesOnAParameter (saved, distinctAttributes (room / 10));
        case Kind::elements:           return withContent (saved, repeated ("<x/>", room / 4));
        case Kind::everyBound:         return everyBound (saved);
        case Kind::privateData:        return saved;
        case Kind::trailerSize:        return textOfSize (Kind::comment, saved, size);
    }

    return saved;
}

/** The block of about `size` bytes: the processor's block around such a text, with JUCE's trailer
    behind it for the trailer kinds. */
Bytes blockOfSize (Kind kind, const std::string& saved, size_t size)
{
    const auto block = stateBlock (textOfSize (kind, saved, size));
    const auto room = (int) (size > block.size() ? size - block.size() : 0);

    if (kind == Kind::privateData)
        return trailer::behind (block, trailer::nestedTree (room / 5));

    if (kind == Kind::trailerSize)
        return trailer::behind (block, trailer::tree (1, trailer::bypassProperty (true)), ~0ull);

    return block;
}

void restoreState (benchmark::State& state, Kind kind)
{
    std::string error;
    auto* module = loadedModule (error);
    const auto saved = module != nullptr ? savedState (*module, error) : Bytes();

    if (saved.size() <= 8)
    {
        state.SkipWithError (("no saved state: " + error).c_str());
        return;
    }

    const auto block = blockOfSize (kind, textOf (saved), (size_t) state.range (0));
    auto plugin = vst3host::PluginInstance::create (*module, error);

    if (plugin == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    // What the module makes of the block: a fresh instance saves another state once it restored it.
    const auto defaults = plugin->getState();
    auto stream = Steinberg::owned (new vst3host::MemoryStream (block));
    plugin->component().setState (stream.get());
    state.SetLabel (plugin->getState() == defaults ? "ignored" : "restored");

    for (auto _ : state)
        plugin->component().setState (stream.get());

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) block.size());
    state.SetComplexityN ((std::int64_t) block.size());
}

const bool registered = []
{
    const std::pair<const char*, Kind> kinds[] {
        { "StateRestore/comment", Kind::comment },
        { "StateRestore/children", Kind::children },
        { "StateRestore/nesting", Kind::nesting },
        { "StateRestore/repeatedAttribute", Kind::repeatedAttribute },
        { "StateRestore/distinctAttributes", Kind::distinctAttributes },
        { "StateRestore/elements", Kind::elements },
        { "StateRestore/trailerPrivateData", Kind::privateData },
        { "StateRestore/trailerSizeBeyondBlock", Kind::trailerSize },
    };

    for (const auto& [name, kind] : kinds)
        benchmark::RegisterBenchmark (name, restoreState, kind)
            ->RangeMultiplier (4)->Range (1 << 10, 16 << 20)
            ->Complexity (benchmark::oN)
            ->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("StateRestore/everyBound", restoreState, Kind::everyBound)
        ->Arg (0)->Unit (benchmark::kMillisecond);

    return true;
}();
} // namespace
