#pragma once

// What the fuzz targets that load the built module share: the module, loaded once for the whole
// run, the parameter IDs its controller lists, and checks that abort on a finding.

#include "Vst3Host.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace modulefuzz
{

using Bytes = std::vector<std::uint8_t>;

/** Prints what failed and aborts, which libFuzzer reports as a crash with its input. */
[[noreturn]] void fail (const char* what);

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

#define MODULE_FUZZ_CHECK(condition) ::modulefuzz::check ((condition), #condition)

/** Loads the module on first use. It stays loaded until the process ends, and so does one idle
    plug-in instance: libFuzzer counts coverage only in code loaded before fuzzing starts, and with
    no instance left the module would shut JUCE and its message thread down and bring them up again
    for every input. */
void loadModule();

/** A new plug-in (component and controller, connected, the controller brought up to date). */
std::unique_ptr<vst3host::PluginInstance> newInstance();

/** The IDs of the controller's parameters, in its order; the bypass parameter is among them. */
const std::vector<Steinberg::Vst::ParamID>& parameterIds();
Steinberg::Vst::ParamID bypassId();

/** The controller's normalised value of each parameter, in parameterIds() order. */
std::vector<double> controllerValues (vst3host::PluginInstance& plugin);

/** Every controller value is a finite number within 0..1. */
void checkControllerValues (vst3host::PluginInstance& plugin);

/** Equal as bits (a NaN equals the same NaN, -0 differs from +0). */
bool sameBits (const std::vector<double>& a, const std::vector<double>& b);
bool sameBits (const std::vector<float>& a, const std::vector<float>& b);

/** The component's saved state; a failed getState is a finding. */
Bytes savedState (vst3host::PluginInstance& plugin);

/** Whether the trailer of a state the component saved records it as bypassed. JUCE's trailer ends
    in the bypass property's type byte and value (a bool: 2 true, 3 false), the end of the tree's
    children (0), the tree's size (8 bytes) and "JUCEPrivateData". */
bool savedAsBypassed (const Bytes& state);

} // namespace modulefuzz
