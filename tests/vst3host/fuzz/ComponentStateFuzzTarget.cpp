// Restores any bytes as a project's saved state, the whole way a host takes: IComponent::setState,
// then the same bytes to the controller's setComponentState, on one thread. Aborts when the plug-in
// is left unsound: a controller value that is not a finite number within 0..1, audio or a reported
// parameter change out of bounds, or a state saved afterwards that a fresh instance does not
// restore to the same values, the same audio and the same saved state.

#include "ModuleFuzzSupport.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace Steinberg;
using modulefuzz::Bytes;

namespace
{
constexpr int32 blockSize = 64;

using Stereo = std::array<std::vector<float>, 2>;

// A block within -1..1 (so that a bypassed plug-in passes it on unchanged and still in bounds).
Stereo testSignal()
{
    Stereo audio { std::vector<float> (blockSize), std::vector<float> (blockSize) };

    for (int i = 0; i < blockSize; ++i)
    {
        audio[0][(size_t) i] = 0.7f * std::sin (0.21f * (float) i);
        audio[1][(size_t) i] = (i % 2 == 0 ? 0.9f : -0.4f);
    }

    return audio;
}

// Activates, processes one block and checks it and the parameter changes the plug-in reports.
Stereo firstBlock (vst3host::PluginInstance& plugin)
{
    MODULE_FUZZ_CHECK (plugin.activate() == kResultOk);

    auto audio = testSignal();
    float* channels[] = { audio[0].data(), audio[1].data() };

    vst3host::ParameterChanges reported;
    Vst::AudioBusBuffers input {}, output {};
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels;

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.outputParameterChanges = &reported;
    MODULE_FUZZ_CHECK (plugin.processor().process (data) == kResultOk);

    for (const auto& channel : audio)
        for (const auto s : channel)
            MODULE_FUZZ_CHECK (std::isfinite (s) && s >= -1.0f && s <= 1.0f);

    for (int32 i = 0; i < reported.getParameterCount(); ++i)
    {
        auto* queue = reported.getParameterData (i);
        MODULE_FUZZ_CHECK (queue != nullptr);

        for (int32 p = 0; p < queue->getPointCount(); ++p)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            MODULE_FUZZ_CHECK (queue->getPoint (p, offset, value) == kResultOk);
            MODULE_FUZZ_CHECK (std::isfinite (value) && value >= 0.0 && value <= 1.0);
        }
    }

    return audio;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As a host opens a project: the plug-in is created, set up, given its state, then activated.
    auto plugin = modulefuzz::newInstance();
    MODULE_FUZZ_CHECK (plugin->setupProcessing (44100.0, blockSize) == kResultOk);
    plugin->setState (Bytes (data, data + size));
    modulefuzz::checkControllerValues (*plugin);

    const auto values = modulefuzz::controllerValues (*plugin);
    const auto audio = firstBlock (*plugin);
    const auto saved = modulefuzz::savedState (*plugin);

    // The same project opened again.
    auto fresh = modulefuzz::newInstance();
    MODULE_FUZZ_CHECK (fresh->setupProcessing (44100.0, blockSize) == kResultOk);
    MODULE_FUZZ_CHECK (fresh->setState (saved) == kResultOk);
    MODULE_FUZZ_CHECK (modulefuzz::sameBits (modulefuzz::controllerValues (*fresh), values));

    const auto freshAudio = firstBlock (*fresh);
    MODULE_FUZZ_CHECK (modulefuzz::sameBits (freshAudio[0], audio[0]) && modulefuzz::sameBits (freshAudio[1], audio[1]));
    MODULE_FUZZ_CHECK (modulefuzz::savedState (*fresh) == saved);
    return 0;
}
