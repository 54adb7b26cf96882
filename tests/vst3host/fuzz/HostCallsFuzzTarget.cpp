// Reads its input as a program of the calls a host makes to a plug-in and makes them on the built
// module: bus arrangements and bus activation, setupProcessing with any block length and sample
// rate, activation, processing on and off, process() with any sample count and with buses and
// channel pointers present or missing, parameter queues at any offsets with any values, edits on
// the controller, and states saved and restored in between.
//
// The calls keep the order the VST 3 rules give a host (setupProcessing and bus changes only while
// inactive, process() only while active and processing), except where real hosts break them: a
// component may be activated without setupProcessing, and a block may be longer than announced.
//
// Checks, besides the sanitizers': a process() call that succeeds on a valid layout writes every
// sample of an active output bus, each a finite number within -1..1 or, while bypassed, exactly the
// input; every state the component saves, restored into a fresh instance, saves the same again.
//
// The input is decoded with FuzzedDataProvider, whose numbers come from the end of the input; the
// seeds in corpus/host-calls are written by make_corpus.py, which encodes programs the same way.
// With BRELVATIK_FUZZ_TRACE set in the environment, each call is printed as it is made.

#include "ModuleFuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace Steinberg;
using modulefuzz::Bytes;

namespace
{
// Longer blocks than hosts ever give; the host's own buffers are as long as each call claims.
constexpr int32 longestBlock = 70000;
// Bounds on one input, so that a run stays fast and small.
constexpr int maxCalls = 64;
constexpr int64 sampleBudget = 1 << 18;
constexpr size_t maxSavedStates = 4;
constexpr int maxRoundTrips = 3;

constexpr int32 maxChannels = 8;

bool tracing()
{
    static const bool on = std::getenv ("BRELVATIK_FUZZ_TRACE") != nullptr;
    return on;
}

// A call is printed before it is made, so that a crash report follows the call that caused it.
void trace (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

void trace (const char* format, ...)
{
    if (! tracing())
        return;

    va_list args;
    va_start (args, format);
    std::vfprintf (stderr, format, args);
    va_end (args);
}

tresult traced (tresult result)
{
    if (tracing())
        std::fprintf (stderr, " -> %d\n", (int) result);

    return result;
}

/** The choices of one program, in the order make_corpus.py writes them. */
class Input
{
public:
    Input (const std::uint8_t* data, std::size_t size) : provider (data, size) {}

    bool empty() { return provider.remaining_bytes() == 0; }

    /** 0 .. n-1 */
    int pick (int n) { return provider.ConsumeIntegralInRange<int> (0, n - 1); }
    int32 between (int32 low, int32 high) { return provider.ConsumeIntegralInRange<int32> (low, high); }
    bool flag() { return provider.ConsumeBool(); }
    std::uint32_t u32() { return provider.ConsumeIntegral<std::uint32_t>(); }
    std::uint64_t u64() { return provider.ConsumeIntegral<std::uint64_t>(); }

    double bitsAsDouble()
    {
        const auto bits = u64();
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

    float bitsAsFloat()
    {
        const auto bits = u32();
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

    /** A normalised value as a host may send one: mostly in range, sometimes anything. */
    double parameterValue()
    {
        static const double specials[] = { std::numeric_limits<double>::quiet_NaN(),
                                           -std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           -0.0, -1.0, 2.0, 1.0e300, -1.0e-310, 0.5,
                                           std::nextafter (1.0, 2.0), std::nextafter (0.5, 0.0) };

        switch (pick (6))
        {
            case 0:  return 0.0;
            case 1:  return 1.0;
            case 2:  return pick (11) / 10.0;
            case 3:  return (double) u32() / (double) std::numeric_limits<std::uint32_t>::max();
            case 4:  return specials[pick ((int) std::size (specials))];
            default: return bitsAsDouble();
        }
    }

    double sampleRate()
    {
        static const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0,
                                        22050.0, 8000.0, 1.0, 0.0, -44100.0, 1.0e-300, 1.0e300,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity() };

        const auto choice = pick ((int) std::size (rates) + 1);
        return choice < (int) std::size (rates) ? rates[choice] : bitsAsDouble();
    }

private:
    FuzzedDataProvider provider;
};

/** One bus of a process() call as the host lays it out: the channel pointer array and the channel
    buffers are allocated for exactly what the call claims, so that AddressSanitizer sees any access
    beyond them. */
struct HostBus
{
    Vst::AudioBusBuffers buffers {};
    std::unique_ptr<float*[]> pointers;
    std::vector<std::unique_ptr<float[]>> channels;
    std::vector<std::vector<float>> sent;      // what an input channel held before the call
};

class Host
{
public:
    explicit Host (Input& in) : input (in), plugin (modulefuzz::newInstance()) {}

    ~Host()
    {
        // The host's part before it releases the plug-in.
        if (processing)
            plugin->processor().setProcessing (false);

        if (active)
            plugin->component().setActive (false);
    }

    void run()
    {
        for (int calls = 0; calls < maxCalls && ! input.empty(); ++calls)
        {
            switch (input.pick (9))
            {
                case 0:  setBusArrangements(); break;
                case 1:  activateBus(); break;
                case 2:  setupProcessing(); break;
                case 3:  setActive(); break;
                case 4:  setProcessing(); break;
                case 5:  process(); break;
                case 6:  editOnController(); break;
                case 7:  saveState(); break;
                default: restoreState(); break;
            }
        }
    }

private:
    struct SavedState
    {
        Bytes bytes;
        bool bypassed;
    };

    Input& input;
    std::unique_ptr<vst3host::PluginInstance> plugin;

    bool active = false, processing = false;
    int32 preparedBlock = 1024;          // what the plug-in was last prepared for, as far as the host knows
    int32 announcedBlock = 0;            // maxSamplesPerBlock of the last accepted setupProcessing
    bool busActive[2] = { false, false };  // kInput, kOutput: main buses, as activated by the host
    int64 samplesLeft = sampleBudget;
    int roundTrips = 0;
    std::vector<SavedState> saved;

    // The bypass parameter as JUCE's wrapper holds it: the processor's value (a float, as the host
    // last set it) and the controller's (clamped to 0..1), and whether the last block said the
    // transport was playing (then the controller's edits do not reach the processor).
    float processorBypass = 0.0f;
    double controllerBypass = 0.0;
    bool playing = false;

    bool isBypassed() const { return processorBypass >= 0.5f; }

    // What a controller edit of the bypass does in JUCE's wrapper.
    void controllerSetsBypass (double value)
    {
        const auto clamped = value < 0.0 ? 0.0 : (1.0 < value ? 1.0 : value);

        if (clamped != controllerBypass)
        {
            controllerBypass = clamped;

            if (! playing)
                processorBypass = (float) clamped;
        }
    }

    // After the harness's setComponentState, which sets each controller value from the processor.
    void controllerTakesComponentState()
    {
        controllerSetsBypass ((double) processorBypass);
        const std::vector<double> held { plugin->controller().getParamNormalized (modulefuzz::bypassId()) };
        MODULE_FUZZ_CHECK (modulefuzz::sameBits (held, { controllerBypass }));
    }

    Vst::ParamID parameterId()
    {
        const auto& ids = modulefuzz::parameterIds();
        const auto choice = input.pick ((int) ids.size() + 2);

        if (choice < (int) ids.size())
            return ids[(size_t) choice];

        return choice == (int) ids.size() ? modulefuzz::bypassId() : (Vst::ParamID) input.u32();
    }

    //==============================================================================
    void setBusArrangements()
    {
        static const Vst::SpeakerArrangement arrangements[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono,
                                                                Vst::SpeakerArr::kEmpty, Vst::SpeakerArr::k51,
                                                                Vst::SpeakerArr::k71Cine };
        const auto arrangement = [this]
        {
            const auto choice = input.pick ((int) std::size (arrangements) + 1);
            return choice < (int) std::size (arrangements) ? arrangements[choice] : (Vst::SpeakerArrangement) input.u64();
        };

        const auto numIns = input.between (-1, 2), numOuts = input.between (-1, 2);
        std::unique_ptr<Vst::SpeakerArrangement[]> ins (new Vst::SpeakerArrangement[(size_t) std::max (numIns, 0)]);
        std::unique_ptr<Vst::SpeakerArrangement[]> outs (new Vst::SpeakerArrangement[(size_t) std::max (numOuts, 0)]);

        for (int32 i = 0; i < numIns; ++i)
            ins[(size_t) i] = arrangement();

        for (int32 i = 0; i < numOuts; ++i)
            outs[(size_t) i] = arrangement();

        if (active)
            return;

        trace ("setBusArrangements (%" PRId32 " in, the first %" PRIx64 "; %" PRId32 " out, the first %" PRIx64 ")", numIns,
               numIns > 0 ? (std::uint64_t) ins[0] : 0, numOuts, numOuts > 0 ? (std::uint64_t) outs[0] : 0);
        traced (plugin->processor().setBusArrangements (ins.get(), numIns, outs.get(), numOuts));
    }

    void activateBus()
    {
        static const Vst::MediaType types[] = { Vst::kAudio, Vst::kAudio, Vst::kEvent, 7 };
        const auto type = types[input.pick (4)];
        const auto dir = input.flag() ? Vst::kInput : Vst::kOutput;
        const auto index = input.between (-1, 2);
        const auto state = input.flag();

        if (active)
            return;

        trace ("activateBus (type %" PRId32 ", %s, %" PRId32 ", %d)", type, dir == Vst::kInput ? "in" : "out", index, (int) state);
        const auto result = traced (plugin->component().activateBus (type, dir, index, state));

        if (result == kResultTrue && type == Vst::kAudio && index == 0)
            busActive[dir == Vst::kInput ? 0 : 1] = state;
    }

    void setupProcessing()
    {
        static const int32 modes[] = { Vst::kRealtime, Vst::kPrefetch, Vst::kOffline };
        const auto modeChoice = input.pick (4);
        const auto mode = modeChoice < 3 ? modes[modeChoice] : (int32) input.u32();

        static const int32 sizes[] = { Vst::kSample32, Vst::kSample32, Vst::kSample64, 2 };
        const auto sampleSize = sizes[input.pick (4)];

        int32 maxBlock = 0;

        switch (input.pick (6))
        {
            case 0:  maxBlock = input.between (1, 4096); break;
            case 1:  maxBlock = input.between (1, longestBlock); break;
            case 2:  maxBlock = (int32) 1 << input.between (0, 13); break;
            case 3:  maxBlock = 0; break;
            case 4:  maxBlock = input.flag() ? -1 : std::numeric_limits<int32>::min(); break;
            default: maxBlock = input.between (std::numeric_limits<int32>::min(), -1); break;
        }

        const auto rate = input.sampleRate();

        if (active)
            return;

        trace ("setupProcessing (%g Hz, %" PRId32 " samples, size %" PRId32 ", mode %" PRId32 ")", rate, maxBlock, sampleSize, mode);
        const auto result = traced (plugin->setupProcessing (rate, maxBlock, sampleSize, mode));

        if (result == kResultTrue)
            announcedBlock = maxBlock;
    }

    void setActive()
    {
        const auto on = ! active;
        trace ("setActive (%d)", (int) on);
        traced (plugin->component().setActive (on));
        active = on;
        processing = false;

        // JUCE's wrapper prepares for the announced length, or keeps what it had when none was.
        if (on && announcedBlock > 0)
            preparedBlock = announcedBlock;
    }

    void setProcessing()
    {
        const auto on = input.flag();

        if (! active)
            return;

        trace ("setProcessing (%d)", (int) on);
        traced (plugin->processor().setProcessing (on));
        processing = on;
    }

    //==============================================================================
    int32 sampleCount()
    {
        // What is read depends on the kind of count only, not on the plug-in's state.
        const auto prepared = std::clamp (preparedBlock, (int32) 1, longestBlock);
        int32 n = 0;

        switch (input.pick (8))
        {
            case 0: case 1: case 2: n = input.between (0, longestBlock) % (prepared + 1); break;
            case 3:  n = prepared; break;
            case 4:  n = 0; break;
            case 5:
            {
                const auto beyond = input.between (0, longestBlock);
                n = prepared < longestBlock ? prepared + 1 + beyond % (longestBlock - prepared) : longestBlock;
                break;
            }
            case 6:  n = input.flag() ? -1 : std::numeric_limits<int32>::min(); break;
            default: n = input.between (std::numeric_limits<int32>::min(), -1); break;
        }

        if (n > samplesLeft)
            n = (int32) samplesLeft;

        samplesLeft -= std::max (n, 0);
        return n;
    }

    // The signal a host sends: quiet or loud, and at times not a number at all.
    void fillSignal (std::vector<HostBus>& buses, int32 numSamples)
    {
        static const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::max(),
                                          std::numeric_limits<float>::denorm_min(), 1.0e30f, -1.0f, 1.0f };
        const auto kind = input.pick (7);
        const auto amplitude = std::ldexp (1.0f, input.between (-8, 8));
        const auto period = input.between (2, 64);

        float pattern[8] {};

        if (kind == 6)
            for (auto& p : pattern)
                p = input.bitsAsFloat();

        for (size_t b = 0; b < buses.size(); ++b)
        {
            for (size_t c = 0; c < buses[b].channels.size(); ++c)
            {
                auto* channel = buses[b].channels[c].get();

                if (channel == nullptr)
                    continue;

                for (int32 i = 0; i < numSamples; ++i)
                {
                    const auto phase = (float) ((i + (int32) (c * 7 + b * 3)) % period) / (float) period;
                    const auto sine = std::sin (6.2831853f * phase);

                    switch (kind)
                    {
                        case 0:  channel[i] = 0.0f; break;
                        case 1:  channel[i] = 0.5f * sine; break;
                        case 2:  channel[i] = phase < 0.5f ? 1.0f : -1.0f; break;
                        case 3:  channel[i] = amplitude * sine; break;
                        case 4:  channel[i] = (i % 2 == 0 ? 1.0e30f : -1.0e30f); break;
                        case 5:  channel[i] = i % period == 0 ? specials[(size_t) (i / period) % std::size (specials)] : sine; break;
                        default: channel[i] = pattern[(size_t) i % std::size (pattern)]; break;
                    }
                }

                buses[b].sent[c].assign (channel, channel + std::max (numSamples, 0));
            }
        }
    }

    // The buses of one direction: how many the call claims, their channel counts and pointers.
    std::vector<HostBus> makeBuses (Vst::BusDirection dir, int32 numSamples, std::vector<HostBus>* inPlaceWith)
    {
        static const int32 busCounts[] = { 1, 1, 1, 1, 1, 0, 2, 3 };
        const auto numBuses = busCounts[input.pick (8)];
        std::vector<HostBus> buses ((size_t) numBuses);
        const auto length = (size_t) std::max (numSamples, 0);

        for (int32 b = 0; b < numBuses; ++b)
        {
            auto& bus = buses[(size_t) b];
            Vst::SpeakerArrangement arrangement = Vst::SpeakerArr::kStereo;

            if (b == 0)
                plugin->processor().getBusArrangement (dir, 0, arrangement);

            const auto expected = Vst::SpeakerArr::getChannelCount (arrangement);
            const auto choice = input.pick (8);
            const auto numChannels = choice < 5 ? expected : (choice == 5 ? 0 : (choice == 6 ? 1 : input.between (3, maxChannels)));
            const auto withArray = input.pick (16) != 0;

            bus.buffers.numChannels = numChannels;
            bus.channels.resize ((size_t) numChannels);
            bus.sent.resize ((size_t) numChannels);

            if (! withArray)
                continue;

            bus.pointers.reset (new float*[(size_t) numChannels]);

            for (int32 c = 0; c < numChannels; ++c)
            {
                float* pointer = nullptr;

                if (input.pick (32) != 0)
                {
                    const auto sameAsInput = inPlaceWith != nullptr && (size_t) b < inPlaceWith->size()
                                             && (size_t) c < (*inPlaceWith)[(size_t) b].channels.size();

                    if (sameAsInput && (*inPlaceWith)[(size_t) b].buffers.channelBuffers32 != nullptr)
                    {
                        pointer = (*inPlaceWith)[(size_t) b].buffers.channelBuffers32[c];
                    }
                    else
                    {
                        bus.channels[(size_t) c].reset (new float[length]);
                        pointer = bus.channels[(size_t) c].get();
                        // An output sample the plug-in leaves unwritten stays NaN, and fails the check.
                        std::fill (pointer, pointer + length, std::numeric_limits<float>::quiet_NaN());
                    }
                }

                bus.pointers[(size_t) c] = pointer;
            }

            bus.buffers.channelBuffers32 = bus.pointers.get();
        }

        return buses;
    }

    // A main bus the host has activated must come with the arrangement's channels, none missing.
    bool layoutIsValid (const std::vector<HostBus>& buses, Vst::BusDirection dir)
    {
        if (buses.size() != 1)
            return false;

        if (! busActive[dir == Vst::kInput ? 0 : 1])
            return true;

        Vst::SpeakerArrangement arrangement = 0;

        if (plugin->processor().getBusArrangement (dir, 0, arrangement) != kResultTrue)
            return false;

        const auto& bus = buses.front().buffers;

        if (bus.numChannels != Vst::SpeakerArr::getChannelCount (arrangement) || bus.channelBuffers32 == nullptr)
            return false;

        return std::none_of (bus.channelBuffers32, bus.channelBuffers32 + bus.numChannels, [] (auto* p) { return p == nullptr; });
    }

    void addParameterChanges (vst3host::ParameterChanges& changes, int32 numSamples, double& lastBypass, bool& bypassChanged)
    {
        const auto numQueues = input.pick (7);

        for (int q = 0; q < numQueues; ++q)
        {
            const auto id = parameterId();
            int32 queueIndex = 0;
            auto* queue = changes.addParameterData (id, queueIndex);
            const auto numPoints = input.pick (5);

            for (int p = 0; p < numPoints; ++p)
            {
                int32 offset = 0;

                switch (input.pick (4))
                {
                    case 0:  offset = 0; break;
                    case 1:
                    {
                        const auto within = input.u32();
                        offset = numSamples > 0 ? (int32) (within % (std::uint32_t) numSamples) : 0;
                        break;
                    }
                    case 2:  offset = numSamples; break;
                    default: offset = (int32) input.u32(); break;
                }

                const auto value = input.parameterValue();
                int32 pointIndex = 0;
                queue->addPoint (offset, value, pointIndex);
                trace ("    parameter %" PRIu32 " at %" PRId32 ": %.17g\n", id, offset, value);

                if (id == modulefuzz::bypassId())
                {
                    lastBypass = value;
                    bypassChanged = true;
                }
            }
        }
    }

    void process()
    {
        const auto numSamples = sampleCount();
        auto inputs = makeBuses (Vst::kInput, numSamples, nullptr);
        const auto inPlace = input.flag();
        auto outputs = makeBuses (Vst::kOutput, numSamples, inPlace ? &inputs : nullptr);
        fillSignal (inputs, numSamples);

        // The bus arrays too hold exactly as many buses as the call claims.
        std::unique_ptr<Vst::AudioBusBuffers[]> inputArray (new Vst::AudioBusBuffers[inputs.size()]);
        std::unique_ptr<Vst::AudioBusBuffers[]> outputArray (new Vst::AudioBusBuffers[outputs.size()]);

        for (size_t b = 0; b < inputs.size(); ++b)
            inputArray[b] = inputs[b].buffers;

        for (size_t b = 0; b < outputs.size(); ++b)
            outputArray[b] = outputs[b].buffers;

        vst3host::ParameterChanges changes, reported;
        double lastBypass = 0.0;
        bool bypassChanged = false;
        const auto withChanges = input.pick (4) != 0;

        if (withChanges)
            addParameterChanges (changes, numSamples, lastBypass, bypassChanged);

        Vst::ProcessContext context {};
        const auto withContext = input.flag();

        if (withContext)
        {
            context.state = input.u32();
            context.sampleRate = input.sampleRate();
            context.tempo = input.sampleRate() / 400.0;
            context.projectTimeSamples = (int64) input.u64();
        }

        static const int32 modes[] = { Vst::kRealtime, Vst::kPrefetch, Vst::kOffline };

        Vst::ProcessData data {};
        data.processMode = modes[input.pick (3)];
        data.symbolicSampleSize = input.pick (8) != 0 ? Vst::kSample32 : Vst::kSample64;
        data.numSamples = numSamples;
        data.numInputs = (int32) inputs.size();
        data.numOutputs = (int32) outputs.size();
        data.inputs = inputs.empty() ? nullptr : inputArray.get();
        data.outputs = outputs.empty() ? nullptr : outputArray.get();
        data.inputParameterChanges = withChanges ? &changes : nullptr;
        data.outputParameterChanges = input.flag() ? &reported : nullptr;
        data.processContext = withContext ? &context : nullptr;

        if (! (active && processing))
            return;

        trace ("process (%" PRId32 " samples, %" PRId32 " in, %" PRId32 " out%s%s)", numSamples, data.numInputs,
               data.numOutputs, inPlace ? ", in place" : "", withContext ? ", with context" : "");
        const auto result = traced (plugin->processor().process (data));

        if (result != kResultTrue)
            return;

        playing = withContext && (context.state & Vst::ProcessContext::kPlaying) != 0;

        if (bypassChanged)
            processorBypass = (float) lastBypass;

        if (numSamples <= 0 || ! layoutIsValid (inputs, Vst::kInput) || ! layoutIsValid (outputs, Vst::kOutput)
            || ! busActive[1])
            return;

        const auto& out = outputs.front().buffers;

        for (int32 c = 0; c < out.numChannels; ++c)
        {
            const auto* channel = out.channelBuffers32[c];
            const auto& sentChannels = inputs.front().sent;
            const auto* sent = busActive[0] && (size_t) c < sentChannels.size() ? sentChannels[(size_t) c].data() : nullptr;

            for (int32 i = 0; i < numSamples; ++i)
            {
                const auto s = channel[i];

                if (isBypassed())
                {
                    const auto expected = sent != nullptr ? sent[i] : 0.0f;
                    MODULE_FUZZ_CHECK (std::memcmp (&s, &expected, sizeof s) == 0);
                }
                else
                {
                    MODULE_FUZZ_CHECK (std::isfinite (s) && s >= -1.0f && s <= 1.0f);
                }
            }
        }
    }

    //==============================================================================
    void editOnController()
    {
        const auto id = parameterId();
        const auto value = input.parameterValue();
        trace ("setParamNormalized (%" PRIu32 ", %.17g)", id, value);
        traced (plugin->controller().setParamNormalized (id, value));

        if (id == modulefuzz::bypassId())
            controllerSetsBypass (value);
    }

    void saveState()
    {
        trace ("getState");
        auto state = modulefuzz::savedState (*plugin);
        trace (" -> %zu bytes\n", state.size());
        MODULE_FUZZ_CHECK (modulefuzz::savedAsBypassed (state) == isBypassed());

        // Opened again in a fresh instance, the state must come back the same.
        if (roundTrips < maxRoundTrips)
        {
            ++roundTrips;
            auto fresh = modulefuzz::newInstance();
            MODULE_FUZZ_CHECK (fresh->setState (state) == kResultTrue);
            modulefuzz::checkControllerValues (*fresh);
            MODULE_FUZZ_CHECK (modulefuzz::savedState (*fresh) == state);
        }

        if (saved.size() == maxSavedStates)
            saved.erase (saved.begin());

        saved.push_back ({ std::move (state), isBypassed() });
    }

    void restoreState()
    {
        const auto choice = input.pick ((int) maxSavedStates + 1);

        if ((size_t) choice < saved.size())
        {
            const auto& state = saved[(size_t) choice];
            trace ("setState (saved state %d)", choice);
            const auto result = traced (plugin->setState (state.bytes));
            MODULE_FUZZ_CHECK (result == kResultTrue);
            processorBypass = state.bypassed ? 1.0f : 0.0f;
        }
        else
        {
            trace ("setState (no bytes)");
            traced (plugin->setState ({}));
        }

        controllerTakesComponentState();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Input input (data, size);
    Host (input).run();
    return 0;
}
