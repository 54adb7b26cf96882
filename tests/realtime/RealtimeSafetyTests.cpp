#include "CallCounter.h"

#include "PluginProcessor.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>
#include <xmmintrin.h>

using realtime::CallCounts;
using realtime::countCalls;

namespace
{
    // Keeps the compiler from removing a deliberate allocation.
    void* volatile sink = nullptr;

    struct Setting
    {
        const char* name;
        float input, low, mid, high, drive, width, mix, output;
    };

    constexpr Setting defaults { "defaults", 0.0f, 0.0f, 0.0f, 0.0f, 6.0f, 100.0f, 100.0f, 0.0f };
    constexpr Setting everyStage { "every stage", 3.0f, 4.0f, -3.0f, 5.0f, 40.0f, 150.0f, 70.0f, -2.0f };

    void apply (OskevAudioProcessor& p, const Setting& s)
    {
        const std::pair<const char*, float> values[] { { "input", s.input }, { "low", s.low },
                                                       { "mid", s.mid },     { "high", s.high },
                                                       { "drive", s.drive }, { "width", s.width },
                                                       { "mix", s.mix },     { "output", s.output } };

        for (const auto& [id, value] : values)
        {
            auto* parameter = p.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        juce::Random random (1234);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    }
}

// The counter must see what it is meant to find, and only while it runs.
TEST (CallCounter, SeesADeliberateAllocationAndLockAndNothingOutside)
{
    std::mutex mutex;
    juce::CriticalSection section;

    const auto counted = countCalls ([&] {
        auto* object = new int (7);
        sink = object;
        delete object;

        sink = std::malloc (64);
        std::free (sink);

        const std::lock_guard<std::mutex> stdLock (mutex);
        const juce::ScopedLock juceLock (section);
    });

    EXPECT_EQ (counted.allocations, 2);
    EXPECT_EQ (counted.allocatedBytes, static_cast<long> (sizeof (int) + 64));
    EXPECT_EQ (counted.deallocations, 2);
    EXPECT_EQ (counted.locks, 2);

    sink = new int (8);
    delete static_cast<int*> (sink);
    mutex.lock();
    mutex.unlock();

    EXPECT_TRUE (countCalls ([] {}).isZero());
}

// processBlock on its own, from the very first block after prepareToPlay on, for every shape of
// buffer the chain treats differently.
TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Case
    {
        const Setting* setting;
        int channels, frames;
        float amplitude;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();

    const Case cases[] {
        { &defaults, 2, 512, 0.5f },   { &everyStage, 2, 512, 0.5f }, { &everyStage, 2, 16, 0.5f },
        { &everyStage, 2, 4096, 2.0f }, { &everyStage, 2, 0, 0.5f },  { &everyStage, 2, 1, 0.5f },
        { &everyStage, 1, 512, 0.5f },  { &everyStage, 3, 512, 0.5f }, { &everyStage, 2, 64, nan },
        { &everyStage, 2, 64, 3.0e38f }, // overflows the history: the path that restarts a channel
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.setting->name << ", " << c.channels << " channels, "
                                         << c.frames << " frames, amplitude " << c.amplitude);

        OskevAudioProcessor processor;
        processor.prepareToPlay (48000.0, c.frames);
        apply (processor, *c.setting);

        juce::AudioBuffer<float> buffer (c.channels, c.frames);
        juce::MidiBuffer midi;

        for (int block = 0; block < 3; ++block)
        {
            fillNoise (buffer, c.amplitude);
            const auto counted = countCalls ([&] { processor.processBlock (buffer, midi); });
            EXPECT_TRUE (counted.isZero()) << "block " << block << ": " << counted;
        }
    }
}

// Through the built module: what a host's process() call costs, JUCE's wrapper included. The
// plug-in's part is the in-process test above; what JUCE 7.0.5's wrapper does around it is pinned
// here, so that anything more (an allocation or a lock of our own code on this path) shows. The
// patched wrapper allocates nothing, also when it processes a long block in pieces. It takes the
// processor's callback lock once a call, and for each parameter that the block automates the
// parameter's listener lock and that of the store's adapter for it.
TEST (AudioThread, ModuleProcessCallCostsOnlyWhatJucesWrapperDoes)
{
    std::string error;
    auto module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
    ASSERT_NE (module, nullptr) << error;
    auto plugin = vst3host::PluginInstance::create (*module, error);
    ASSERT_NE (plugin, nullptr) << error;

    ASSERT_EQ (plugin->setupProcessing (48000.0, 512), Steinberg::kResultOk);
    ASSERT_EQ (plugin->activate(), Steinberg::kResultOk);

    std::vector<float> left (4096), right (4096);
    juce::Random random (99);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = random.nextFloat() - 0.5f;
        right[i] = random.nextFloat() - 0.5f;
    }

    float* channels[] { left.data(), right.data() };

    // A warm-up block, so that nothing a first call does once is counted.
    ASSERT_EQ (plugin->process (channels, channels, 512), Steinberg::kResultOk);

    const auto parameterId = [&] (Steinberg::int32 index)
    {
        Steinberg::Vst::ParameterInfo info {};
        EXPECT_EQ (plugin->controller().getParameterInfo (index, info), Steinberg::kResultOk);
        return info.id;
    };

    vst3host::ParameterChanges oneParameter, twoParameters, hostNaN;
    oneParameter.add (parameterId (1), 0, 0.75);
    twoParameters.add (parameterId (1), 0, 0.25);
    twoParameters.add (parameterId (6), 0, 0.5);
    hostNaN.add (parameterId (4), 0, std::numeric_limits<double>::quiet_NaN());

    struct Measure
    {
        const char* name;
        int frames;
        Steinberg::Vst::IParameterChanges* changes;
        long locks;
    };

    const Measure measures[] { { "process, 512 frames", 512, nullptr, 1 },
                               { "process, 16 frames", 16, nullptr, 1 },
                               { "process, 0 frames", 0, nullptr, 1 },
                               { "process, 4096 frames, 512 announced", 4096, nullptr, 1 },
                               { "process, 512 frames, one automated parameter", 512, &oneParameter, 3 },
                               { "process, 512 frames, two automated parameters", 512, &twoParameters, 5 },
                               { "process, 512 frames, NaN for a parameter", 512, &hostNaN, 3 } };

    for (const auto& m : measures)
    {
        Steinberg::tresult result = Steinberg::kResultFalse;
        const auto counted = countCalls ([&] { result = plugin->process (channels, channels, m.frames, m.changes); });
        ASSERT_EQ (result, Steinberg::kResultOk) << m.name;

        std::cout << "[ module   ] " << m.name << ": " << counted << std::endl;
        RecordProperty (std::string (m.name) + ": allocations", static_cast<int> (counted.allocations));
        RecordProperty (std::string (m.name) + ": locks", static_cast<int> (counted.locks));

        EXPECT_EQ (counted.allocations, 0) << m.name;
        EXPECT_EQ (counted.allocatedBytes, 0) << m.name;
        EXPECT_EQ (counted.deallocations, 0) << m.name;
        EXPECT_EQ (counted.locks, m.locks) << m.name;
    }

    plugin->deactivate();
}

// After a loud block, silence must decay to zero without passing through subnormal numbers,
// which would cost the filters dozens of cycles each on many processors.
TEST (AudioThread, NoSubnormalsInTheFilterHistoryAfterALoudBlockFades)
{
    const auto subnormalsIn = [] (const brelvatik::FilterBank& bank) {
        int n = 0;

        for (const auto& channel : bank)
            for (const auto& s : channel)
                for (const float v : { s.x1, s.x2, s.y1, s.y2 })
                    n += std::fpclassify (v) == FP_SUBNORMAL ? 1 : 0;

        return n;
    };

    const auto loudBlock = [] (juce::AudioBuffer<float>& b) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            b.setSample (0, i, (i % 2) != 0 ? 0.9f : -0.9f);
            b.setSample (1, i, std::sin (0.05f * static_cast<float> (i)));
        }
    };

    struct Case
    {
        const char* name;
        float bandGainDb;
    };

    for (const auto& c : { Case { "flat", 0.0f }, Case { "boosted", 12.0f }, Case { "cut", -18.0f } })
    {
        SCOPED_TRACE (c.name);

        OskevAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        Setting s = defaults;
        s.low = s.mid = s.high = c.bandGainDb;
        apply (processor, s);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        loudBlock (buffer);
        processor.processBlock (buffer, midi);

        int blocksWithSubnormals = 0;

        for (int block = 0; block < 400; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            blocksWithSubnormals += subnormalsIn (processor.filters) > 0 ? 1 : 0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_NE (std::fpclassify (buffer.getSample (ch, i)), FP_SUBNORMAL);
        }

        EXPECT_EQ (blocksWithSubnormals, 0);

        // The same chain with flush-to-zero and denormals-are-zero off does leave subnormals in
        // its history: the check above can see them.
        brelvatik::FilterBank bank;
        brelvatik::clearHistory (bank);
        brelvatik::setBandGains (bank, 48000.0, c.bandGainDb, c.bandGainDb, c.bandGainDb);
        const auto settings = brelvatik::makeChainSettings (0.0f, 0.0f, 100.0f, 100.0f, 6.0f);

        const auto oldMode = _mm_getcsr();
        _mm_setcsr (oldMode & ~0x8040u);
        loudBlock (buffer);
        brelvatik::processFrames (bank, settings, buffer.getWritePointer (0), buffer.getWritePointer (1), 512);

        int withoutFlushing = 0;

        for (int block = 0; block < 400; ++block)
        {
            buffer.clear();
            brelvatik::processFrames (bank, settings, buffer.getWritePointer (0), buffer.getWritePointer (1), 512);
            withoutFlushing += subnormalsIn (bank) > 0 ? 1 : 0;
        }

        _mm_setcsr (oldMode);
        EXPECT_GT (withoutFlushing, 0);
    }
}
