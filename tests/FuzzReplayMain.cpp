// Runs a fuzz target once on every file in the given folders (or on the given files), so that each
// committed corpus is replayed by every ordinary test run. An input that breaks a check aborts.
// No JUCE here: the targets that load the built module have none in their process.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);

        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else if (fs::is_regular_file (path))
        {
            inputs.push_back (path);
        }
    }

    if (inputs.empty())
    {
        std::fprintf (stderr, "no inputs to replay\n");
        return 1;
    }

    std::sort (inputs.begin(), inputs.end());

    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    for (const auto& path : inputs)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        std::printf ("%s (%zu bytes)\n", path.filename().c_str(), bytes.size());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    }

    std::printf ("replayed %zu inputs\n", inputs.size());
    return 0;
}
