#include "BenchmarkRegistry.h"
#include "BenchmarkSignal.h"
#include "ModuleLoader.h"

#include "PluginProcessor.h"
#include "Vst3Host.h"

#include <memory>
#include <string>

vst3host::Module* loadedModule (std::string& error)
{
    // Loaded once and kept: hosts do not reload a module between instances either.
    static std::unique_ptr<vst3host::Module> module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
    return module.get();
}

// The built Brelvatik.vst3 as a host drives it: IAudioProcessor::process through the JUCE-free
// test host, so the figures include everything JUCE's VST 3 wrapper does per block.
namespace
{
/** The settings as automation of the first block: every parameter's normalised value at offset 0. */
bool addSettings (vst3host::PluginInstance& plugin, const baseline::Settings& s,
                  vst3host::ParameterChanges& changes, std::string& error)
{
    const float values[] { s.input, s.low, s.mid, s.high, s.drive, s.width, s.mix, s.output };

    // The in-process processor knows the ranges; its parameters come in the same order.
    OskevAudioProcessor reference;
    const auto& parameters = reference.getParameters();

    for (int i = 0; i < 8; ++i)
    {
        Steinberg::Vst::ParameterInfo info {};

        if (plugin.controller().getParameterInfo (i, info) != Steinberg::kResultOk)
        {
            error = "no parameter " + std::to_string (i);
            return false;
        }

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);

        if (parameter == nullptr || vst3host::toAscii (info.title) != parameter->getName (128).toStdString())
        {
            error = "parameter " + std::to_string (i) + " is not the one expected";
            return false;
        }

        changes.add (info.id, 0, parameter->convertTo0to1 (values[i]));
    }

    return true;
}

void runModule (benchmark::State& state, const NamedSettings& settings, int frames)
{
    std::string error;
    auto* module = loadedModule (error);

    if (module == nullptr)
    {
        state.SkipWithError (error.c_str());
        return;
    }

    auto plugin = vst3host::PluginInstance::create (*module, error);
    vst3host::ParameterChanges changes;

    if (plugin == nullptr || ! addSettings (*plugin, settings.values, changes, error))
    {
        state.SkipWithError (error.c_str());
        return;
    }

    plugin->setupProcessing (benchmarkSampleRate, frames > 0 ? frames : 1);
    plugin->activate();

    BenchmarkSignal signal (frames);

    {
        float silence[2] {};
        float* channels[] { silence, silence + 1 };

        if (plugin->process (channels, channels, 0, &changes) != Steinberg::kResultOk)
        {
            state.SkipWithError ("process failed");
            return;
        }
    }

    for (auto _ : state)
    {
        auto* const* channels = signal.next (state);
        plugin->process (channels, channels, frames);
        benchmark::ClobberMemory();
    }

    plugin->deactivate();
    setProcessedCount (state, frames);
}

const bool registered = [] {
    registerImplementation (Implementation::module, runModule);
    return true;
}();
} // namespace
