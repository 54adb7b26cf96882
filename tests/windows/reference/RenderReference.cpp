// Renders the reference cases through the Linux module and writes input and output to a file,
// which the Windows module's test under Wine compares its own output with.
//
//     brelvatik_render_reference <Brelvatik.so> <output file>

#include "ModuleRender.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <module binary> <output file>\n", argv[0]);
        return 2;
    }

    std::string error;
    auto module = vst3host::Module::load (argv[1], error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const auto input = reference::input();
    std::vector<windowstest::Stereo> outputs;

    for (const auto& c : reference::cases())
    {
        windowstest::Stereo output;

        if (! windowstest::renderCase (*module, c, input, output, error))
        {
            std::fprintf (stderr, "%s: %s\n", c.name, error.c_str());
            return 1;
        }

        outputs.push_back (std::move (output));
    }

    if (! windowstest::writeFloats (argv[2], windowstest::flatten (input, outputs)))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    std::printf ("rendered %zu cases into %s\n", outputs.size(), argv[2]);
    return 0;
}
