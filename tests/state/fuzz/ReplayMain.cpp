#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

// Runs the fuzz target once on every file in the given folders (or on the given files), so that the
// committed corpus is replayed by every ordinary test run. An input that breaks a check aborts.
int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File f (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (f.isDirectory())
            inputs.addArray (f.findChildFiles (juce::File::findFiles, false));
        else if (f.existsAsFile())
            inputs.add (f);
    }

    if (inputs.isEmpty())
    {
        std::fprintf (stderr, "no inputs to replay\n");
        return 1;
    }

    inputs.sort();

    for (const auto& f : inputs)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        std::printf ("%s (%d bytes)\n", f.getFileName().toRawUTF8(), (int) bytes.getSize());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }

    std::printf ("replayed %d inputs\n", inputs.size());
    return 0;
}
