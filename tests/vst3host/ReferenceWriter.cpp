// Writes the in-process processor's output for every reference case to a file, for the test
// that hosts the bundle through JUCE's own VST 3 hosting (which cannot link the shared code).
//
// File: "BRVR", the number of cases and of frames (32-bit each), then per case the left and
// the right channel as native 32-bit floats.

#include "InProcessReference.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);

    const auto writeWord = [&out] (std::uint32_t w) { out.write (reinterpret_cast<const char*> (&w), sizeof (w)); };
    out.write ("BRVR", 4);
    writeWord (static_cast<std::uint32_t> (reference::cases().size()));
    writeWord (static_cast<std::uint32_t> (reference::numFrames));

    for (const auto& c : reference::cases())
        for (const auto& channel : reference::renderInProcess (c))
            out.write (reinterpret_cast<const char*> (channel.data()), static_cast<std::streamsize> (channel.size() * sizeof (float)));

    return out.good() ? 0 : 1;
}
