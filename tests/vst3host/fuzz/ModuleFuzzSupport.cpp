/*
 * Keeps one process-wide record, filled by the first call to loadModule: the loaded module, an
 * idle plug-in instance kept alive beside it, the controller's parameter IDs and the bypass ID.
 * Every accessor calls loadModule first, so fuzz targets may call them in any order, and
 * LLVMFuzzerInitialize calls it before any input. Checks go through fail, which prints the failed
 * condition and aborts, so libFuzzer records the input. The record and the module are never
 * deleted here; only the idle instance is deleted, at exit.
 */
#include "ModuleFuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace modulefuzz
{

using namespace Steinberg;

namespace
{
    struct Loaded
    {
        vst3host::Module* module = nullptr;
        vst3host::PluginInstance* idle = nullptr;
        std::vector<Vst::ParamID> ids;
        // Stays 0 until a parameter flagged as bypass is found. loadModule aborts if it is still
        // 0, so a plug-in whose bypass parameter has ID 0 fails as well.
        Vst::ParamID bypass = 0;
    };

    // Allocated once and never deleted, so the module pointer stays valid for the atexit handler
    // and until the process ends.
    Loaded* loaded = nullptr;

    // Runs before the module's own static destructors (it is registered after they are): the idle
    // instance goes while JUCE is still whole. The module itself stays mapped.
    void releaseIdleInstance()
    {
        delete loaded->idle;
        loaded->idle = nullptr;
    }
}

void fail (const char* what)
{
    std::fprintf (stderr, "module fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

void loadModule()
{
    // Every later call returns here, so accessors cost little after the first call.
    if (loaded != nullptr)
        return;

    std::string error;
    auto module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", vst3host::bundleBinaryPath().c_str(), error.c_str());
        std::abort();
    }

    loaded = new Loaded();
    loaded->module = module.release();

    auto idle = vst3host::PluginInstance::create (*loaded->module, error);

    if (idle == nullptr)
    {
        std::fprintf (stderr, "cannot create a plug-in: %s\n", error.c_str());
        std::abort();
    }

    // IDs are kept in the controller's index order, which parameterIds and controllerValues
    // preserve. If several parameters carry the bypass flag, the last one's ID is kept.
    for (int32 i = 0; i < idle->controller().getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        MODULE_FUZZ_CHECK (idle->controller().getParameterInfo (i, info) == kResultOk);
        loaded->ids.push_back (info.id);

        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            loaded->bypass = info.id;
    }

    MODULE_FUZZ_CHECK (loaded->bypass != 0);
    loaded->idle = idle.release();
    // Registered only after the record holds the idle instance, so the handler always finds it.
    std::atexit (releaseIdleInstance);
}

std::unique_ptr<vst3host::PluginInstance> newInstance()
{
    loadModule();
    std::string error;
    auto plugin = vst3host::PluginInstance::create (*loaded->module, error);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "cannot create a plug-in: %s\n", error.c_str());
        std::abort();
    }

    return plugin;
}

const std::vector<Vst::ParamID>& parameterIds()
{
    loadModule();
    return loaded->ids;
}

Vst::ParamID bypassId()
{
    loadModule();
    return loaded->bypass;
}

std::vector<double> controllerValues (vst3host::PluginInstance& plugin)
{
    std::vector<double> values;

    for (const auto id : parameterIds())
        values.push_back (plugin.controller().getParamNormalized (id));

    return values;
}

void checkControllerValues (vst3host::PluginInstance& plugin)
{
    for (const auto v : controllerValues (plugin))
        MODULE_FUZZ_CHECK (std::isfinite (v) && v >= 0.0 && v <= 1.0);
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    // The empty check keeps memcmp away from data() pointers, which may be null for empty vectors.
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

Bytes savedState (vst3host::PluginInstance& plugin)
{
    tresult result = kResultFalse;
    auto state = plugin.getState (&result);
    MODULE_FUZZ_CHECK (result == kResultOk);
    return state;
}

bool savedAsBypassed (const Bytes& state)
{
    static constexpr char identifier[] = "JUCEPrivateData";
    constexpr size_t identifierSize = sizeof (identifier) - 1;
    // The trailer is 15 identifier bytes, the 8-byte size, the 0 that ends the children and the
    // value byte, so the flag sits 25 bytes from the end. A 100-byte state is read at index 75.
    constexpr size_t fromEnd = identifierSize + 8 + 2;

    // The test is strictly greater than, so the index size - 25 and the identifier comparison both
    // stay inside the buffer.
    MODULE_FUZZ_CHECK (state.size() > fromEnd);
    MODULE_FUZZ_CHECK (std::memcmp (state.data() + state.size() - identifierSize, identifier, identifierSize) == 0);

    const auto flag = state[state.size() - fromEnd];
    MODULE_FUZZ_CHECK (flag == 2 || flag == 3);
    return flag == 2;
}

} // namespace modulefuzz

// Both module targets load the module before fuzzing starts, so that libFuzzer sees its coverage.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

// libFuzzer calls this once before the first input; argc and argv are left as they are.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    modulefuzz::loadModule();
    return 0;
}
