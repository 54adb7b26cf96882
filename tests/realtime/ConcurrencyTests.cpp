#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#if defined (__SANITIZE_THREAD__)
// ThreadSanitizer's options when the environment gives none: the known races inside JUCE are
// suppressed (see the file), and any report at all makes the program fail.
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" BRELVATIK_TSAN_SUPPRESSIONS " exitcode=66 second_deadlock_stack=1 history_size=7";
}
#endif

namespace juce
{
// JUCE's message pump on Linux (what runDispatchLoop calls); the public runDispatchLoopUntil
// exists only with modal loops switched on.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Xlib's default error handler ends the process, and JUCE installs none when it is not a
    // standalone application. Under Xvfb, with no window manager, JUCE asks for the WM_STATE
    // property with an atom that does not exist (0) and gets BadAtom. Hosts carry on after X
    // errors; so does this test. libX11 is the very library JUCE loaded, found by name.
    std::atomic<int> xErrors { 0 };

    int countXError (void*, void*)
    {
        ++xErrors;
        return 0;
    }

    bool carryOnAfterXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetErrorHandler = Handler (*) (Handler);

        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);

        if (x11 == nullptr)
            x11 = dlopen ("libX11.so.6", RTLD_NOW);

        if (x11 == nullptr)
            return false;

        auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));

        if (setHandler == nullptr)
            return false;

        setHandler (countXError);
        return true;
    }

    void pumpMessagesFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    /** A host's audio thread: blocks of noise (with a rare NaN, infinity or loud sample) under the
        callback lock, as the VST 3 wrapper calls processBlock, every output sample checked. */
    struct AudioThread
    {
        explicit AudioThread (OskevAudioProcessor& p) : processor (p) {}

        void run (const std::atomic<bool>& stop)
        {
            std::mt19937 rng (11u);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::uniform_int_distribution<int> rare (0, 999);
            const float specials[] { std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), -8.0f, 3.0e38f };

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                {
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                    {
                        const int r = rare (rng);
                        buffer.setSample (c, i, r < 4 ? specials[r] : noise (rng));
                    }
                }

                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (const float v = buffer.getSample (c, i); ! (std::isfinite (v) && v >= -1.0f && v <= 1.0f))
                            ++badSamples;

                ++blocks;
            }
        }

        OskevAudioProcessor& processor;
        long blocks = 0, badSamples = 0;
    };
}

// One thread processes audio while two others automate every parameter and another saves and
// restores the state; the message thread meanwhile opens and closes the editor and runs the
// timers of the parameter store and of the editor.
TEST (Concurrency, AudioStaysSoundWhileEveryOtherThreadWorks)
{
    ASSERT_TRUE (carryOnAfterXErrors());

    OskevAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    AudioThread audio (processor);
    std::thread audioThread ([&] { audio.run (stop); });

    const auto& parameters = processor.getParameters();
    std::vector<std::thread> automation;
    std::atomic<long> automatedChanges { 0 };

    for (unsigned seed = 1; seed <= 2; ++seed)
    {
        automation.emplace_back ([&, seed] {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);

            while (! stop.load())
            {
                for (auto* parameter : parameters)
                {
                    parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost (value (rng));
                    parameter->endChangeGesture();
                    ++automatedChanges;
                }
            }
        });
    }

    std::atomic<long> restores { 0 };
    std::thread stateThread ([&] {
        juce::MemoryBlock first;
        processor.getStateInformation (first);

        while (! stop.load())
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
            ++restores;
        }
    });

    int editorsOpened = 0;

    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

        if (editor == nullptr)
            break; // counted below, once the other threads have stopped
        editor->addToDesktop (0);
        editor->setVisible (true);
        ++editorsOpened;
        pumpMessagesFor (120);
        editor.reset();
        pumpMessagesFor (30);
    }

    stop = true;
    audioThread.join();
    stateThread.join();

    for (auto& t : automation)
        t.join();

    EXPECT_EQ (editorsOpened, 8);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_GT (audio.blocks, 10);
    EXPECT_GT (automatedChanges.load(), 100);
    EXPECT_GT (restores.load(), 1);
    EXPECT_EQ (audio.badSamples, 0) << "of " << audio.blocks << " blocks";
    std::cout << "[ threads  ] " << audio.blocks << " blocks, " << automatedChanges.load()
              << " parameter changes, " << restores.load() << " save-and-restore rounds, "
              << editorsOpened << " editors, " << xErrors.load() << " X errors" << std::endl;
}
