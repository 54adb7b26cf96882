/*
 * Provides the baseline and processBlock runners and the bit-exactness check that main requires
 * before measuring. Both runners walk noise from a BenchmarkSignal one block per iteration. The
 * processor receives its settings as normalised parameter values. The check runs a processor and a
 * baseline chain side by side on identical noise and compares outputs and filter state byte for
 * byte.
 */
#include "BenchmarkRegistry.h"
#include "BenchmarkSignal.h"

#include "ParameterLayout.h"
#include "PluginProcessor.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace
{
void setParameter (OskevAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);

    // An unknown id stops setup with an exception rather than measuring with the default values.
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);

    // convertTo0to1 maps the value from its own units onto 0 to 1; drive 40 on its 0 to 100 range
    // becomes 0.4.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void applySettings (OskevAudioProcessor& processor, const baseline::Settings& s)
{
    setParameter (processor, ParameterIds::input, s.input);
    setParameter (processor, ParameterIds::low, s.low);
    setParameter (processor, ParameterIds::mid, s.mid);
    setParameter (processor, ParameterIds::high, s.high);
    setParameter (processor, ParameterIds::drive, s.drive);
    setParameter (processor, ParameterIds::width, s.width);
    setParameter (processor, ParameterIds::mix, s.mix);
    setParameter (processor, ParameterIds::output, s.output);
}

void runBaseline (benchmark::State& state, const NamedSettings& settings, int frames)
{
    baseline::Chain chain;
    // The chain defaults to 44100 Hz, so it must be given the same rate the processor is prepared
    // with.
    chain.sampleRate = benchmarkSampleRate;
    BenchmarkSignal signal (frames);

    for (auto _ : state)
    {
        auto* const* channels = signal.next (state);
        chain.processBlock (settings.values, channels[0], channels[1], frames);
        // Marks the in-place writes as observable, so they cannot be optimised away.
        benchmark::ClobberMemory();
    }

    setProcessedCount (state, frames);
}

void runProcessBlock (benchmark::State& state, const NamedSettings& settings, int frames)
{
    OskevAudioProcessor processor;
    // frames may be 0 here; prepareToPlay ignores the block size.
    processor.prepareToPlay (benchmarkSampleRate, frames);
    applySettings (processor, settings.values);

    BenchmarkSignal signal (frames);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        juce::AudioBuffer<float> buffer (signal.next (state), 2, frames);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    setProcessedCount (state, frames);
}

} // namespace

bool processorMatchesBaseline()
{
    // Both start from the same history and run the same blocks of the same noise; every output
    // sample and every filter history value must have the same bits.
    std::mt19937 rng (7u);
    // The range reaches past ±1, so the saturator's steep part and the output clamp are exercised.
    std::uniform_real_distribution<float> noise (-1.5f, 1.5f);

    for (const auto& settings : benchmarkSettings)
    {
        OskevAudioProcessor processor;
        processor.prepareToPlay (benchmarkSampleRate, 4096);
        applySettings (processor, settings.values);

        baseline::Chain chain;
        chain.sampleRate = benchmarkSampleRate;

        juce::MidiBuffer midi;

        // The sizes include a single frame, an empty block and odd lengths, so history carried
        // across block boundaries is checked too.
        for (const int frames : { 1, 16, 500, 4096, 0, 7 })
        {
            juce::AudioBuffer<float> buffer (2, frames);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    buffer.setSample (c, i, noise (rng));

            // The copy is taken before the processor writes in place, so both implementations see
            // the same input.
            juce::AudioBuffer<float> copy (buffer);

            processor.processBlock (buffer, midi);
            chain.processBlock (settings.values, copy.getWritePointer (0), copy.getWritePointer (1), frames);

            const auto bytes = sizeof (float) * static_cast<std::size_t> (frames);

            for (int c = 0; c < 2; ++c)
                if (std::memcmp (buffer.getReadPointer (c), copy.getReadPointer (c), bytes) != 0)
                    return false;
        }

        // Coefficients and history are compared once per setting, after all its blocks, through
        // each section's nine values.
        for (int c = 0; c < 2; ++c)
        {
            for (int band = 0; band < 3; ++band)
            {
                const auto& p = processor.filters[c][band];
                const auto& q = chain.sections[c][band];
                const float mine[] { p.b0, p.b1, p.b2, p.a1, p.a2, p.x1, p.x2, p.y1, p.y2 };
                const float theirs[] { q.b0, q.b1, q.b2, q.a1, q.a2, q.x1, q.x2, q.y1, q.y2 };

                if (std::memcmp (mine, theirs, sizeof (mine)) != 0)
                    return false;
            }
        }
    }

    return true;
}

namespace
{
const bool registered = [] {
    registerImplementation (Implementation::baseline, runBaseline);
    registerImplementation (Implementation::processBlock, runProcessBlock);
    return true;
}();
} // namespace
