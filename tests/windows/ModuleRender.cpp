/*
 * Drives one reference case through a new plug-in instance made from the module. It also packs the
 * input and every case's output into one flat float array, which writeFloats and readFloats move
 * through a binary file. renderCase creates, sets up and activates the instance, queues the case's
 * settings once, then processes the input block by block. flatten and unflatten share one layout:
 * the input's two channels first, then each case's two channels.
 */
#include "ModuleRender.h"

#include <fstream>

namespace windowstest
{

using namespace Steinberg;

bool renderCase (vst3host::Module& module, const reference::Case& c, const Stereo& input,
                 Stereo& output, std::string& error)
{
    auto plugin = vst3host::PluginInstance::create (module, error);

    if (plugin == nullptr)
        return false;

    if (plugin->setupProcessing (c.sampleRate, reference::blockSize) != kResultOk || plugin->activate() != kResultOk)
    {
        error = "the plug-in refused its setup or activation";
        return false;
    }

    vst3host::ParameterChanges changes;

    // Setting i goes to the controller's parameter at index i. A negative setting leaves that
    // parameter at its default.
    for (int32 i = 0; i < static_cast<int32> (c.settings.size()); ++i)
    {
        if (c.settings[(size_t) i] >= 0.0)
        {
            Vst::ParameterInfo info {};
            plugin->controller().getParameterInfo (i, info);
            changes.add (info.id, 0, c.settings[(size_t) i]);
        }
    }

    // The output has the input's length and starts zeroed. Only whole blocks are processed, so
    // frames past the last whole block keep their zeros.
    output = { std::vector<float> (input[0].size()), std::vector<float> (input[1].size()) };

    for (size_t position = 0; position + reference::blockSize <= input[0].size(); position += reference::blockSize)
    {
        const float* in[] = { input[0].data() + position, input[1].data() + position };
        float* out[] = { output[0].data() + position, output[1].data() + position };

        if (plugin->process (in, out, reference::blockSize, &changes) != kResultOk)
        {
            error = "process failed";
            return false;
        }

        // Cleared after the first block, so the settings arrive once, at offset 0, and later
        // blocks carry no changes.
        changes.clear();
    }

    return true;
}

std::vector<float> flatten (const Stereo& input, const std::vector<Stereo>& outputs)
{
    std::vector<float> flat;

    for (const auto& channel : input)
        flat.insert (flat.end(), channel.begin(), channel.end());

    for (const auto& stereo : outputs)
        for (const auto& channel : stereo)
            flat.insert (flat.end(), channel.begin(), channel.end());

    return flat;
}

bool unflatten (const std::vector<float>& flat, Stereo& input, std::vector<Stereo>& outputs)
{
    const auto frames = static_cast<size_t> (reference::numFrames);
    const auto numOutputs = reference::cases().size();

    // With three cases, for example, the array must hold (2 + 6) × numFrames floats. Any other
    // size is rejected before anything is read.
    if (flat.size() != (2 + 2 * numOutputs) * frames)
        return false;

    auto next = flat.begin();
    // Each call copies the next numFrames floats and moves past them; the size check above keeps
    // every call in range.
    auto take = [&next, frames] { std::vector<float> v (next, next + (std::ptrdiff_t) frames); next += (std::ptrdiff_t) frames; return v; };

    input = { take(), take() };
    outputs.clear();

    for (size_t i = 0; i < numOutputs; ++i)
        outputs.push_back ({ take(), take() });

    return true;
}

bool writeFloats (const std::string& path, const std::vector<float>& data)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
    return file.good();
}

bool readFloats (const std::string& path, std::vector<float>& data)
{
    // The file is opened at its end so that tellg gives its size in bytes; reading then starts
    // again from the beginning.
    std::ifstream file (path, std::ios::binary | std::ios::ate);

    if (! file)
        return false;

    const auto size = static_cast<size_t> (file.tellg());

    // A size that is not a whole number of floats is refused, and data is left untouched.
    if (size % sizeof (float) != 0)
        return false;

    data.resize (size / sizeof (float));
    file.seekg (0);
    file.read (reinterpret_cast<char*> (data.data()), (std::streamsize) size);
    return file.good();
}

} // namespace windowstest
