/*
 * Collects each implementation's runner, registers one benchmark per block size, setting and
 * implementation, and prints the usual console report followed by a per-frame ratio table. The
 * implementations' files fill the runner table during static initialisation. main first requires a
 * bit-exact match between processor and baseline, then registers and runs the benchmarks.
 * RatioReporter gathers CPU times as runs are reported and builds the table only in Finalize, once
 * every run is in.
 */
#include "BenchmarkRegistry.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
// A function-local static is built on its first call, so registrations from other files' static
// initialisers find it ready whatever their order. Slots never registered stay null.
std::array<BenchmarkRunner, static_cast<int> (Implementation::count)>& runners()
{
    static std::array<BenchmarkRunner, static_cast<int> (Implementation::count)> table {};
    return table;
}

std::string benchmarkName (Implementation implementation, const NamedSettings& settings, int frames)
{
    // For example "baseline/default/64"; the reporter looks up times by this same name.
    return std::string (implementationName (implementation)) + "/" + settings.name + "/"
         + std::to_string (frames);
}

/** The console output as usual, then a table of every implementation's CPU time per frame as a
    ratio to the baseline's, from the medians when repetitions were asked for. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;

            const auto name = run.run_name.str();
            const bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

            // Each repetition's run is kept, but only the first is used, and only when no median
            // exists.
            if (run.run_type == Run::RT_Iteration)
            {
                auto& slot = singles[name];
                slot.push_back (run.GetAdjustedCPUTime());
            }
            else if (isMedian)
            {
                medians[name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        std::printf ("\nCPU time per stereo frame (per block at 0 frames), ns, and ratio to the baseline%s\n",
                     medians.empty() ? "" : " (medians of the repetitions)");
        std::printf ("%-8s %6s %10s %14s %7s %10s %7s\n",
                     "setting", "frames", "baseline", "processBlock", "ratio", "module", "ratio");

        for (const auto frames : benchmarkBlockSizes)
        {
            for (const auto& settings : benchmarkSettings)
            {
                const auto perFrame = [&] (Implementation implementation) {
                    const double t = timeOf (benchmarkName (implementation, settings, frames));
                    // A block of 0 frames divides by 1, so its figure is the cost of the whole
                    // empty block.
                    return t / (frames > 0 ? frames : 1);
                };

                const double base = perFrame (Implementation::baseline);
                const double processor = perFrame (Implementation::processBlock);
                const double module = perFrame (Implementation::module);

                // A case that was skipped or filtered out has no time and prints nan in its
                // columns.
                std::printf ("%-8s %6d %10.2f %14.2f %7.3f %10.2f %7.3f\n", settings.name, frames, base,
                             processor, processor / base, module, module / base);
            }
        }

        std::fflush (stdout);
    }

private:
    double timeOf (const std::string& name) const
    {
        if (const auto m = medians.find (name); m != medians.end())
            return m->second;

        if (const auto s = singles.find (name); s != singles.end() && ! s->second.empty())
            return s->second.front();

        return std::numeric_limits<double>::quiet_NaN();
    }

    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> singles;
};
} // namespace

const char* implementationName (Implementation implementation) noexcept
{
    switch (implementation)
    {
        case Implementation::baseline:     return "baseline";
        case Implementation::processBlock: return "processBlock";
        case Implementation::module:       return "module";
        // count is not an implementation; it and any other value fall through to "?".
        case Implementation::count:        break;
    }

    return "?";
}

void registerImplementation (Implementation implementation, BenchmarkRunner runner)
{
    // A second call for the same implementation replaces the first runner.
    runners()[static_cast<std::size_t> (implementation)] = runner;
}

int main (int argc, char** argv)
{
    // The parameter store starts a timer, which needs JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    // Without a bit-exact match the ratios would compare different arithmetic, so nothing is
    // registered or run.
    if (! processorMatchesBaseline())
    {
        std::fprintf (stderr, "The processor's output differs from the baseline's; no figures.\n");
        return 1;
    }

    // Block size is outermost, then setting, then implementation, so the three implementations of
    // one case are registered next to each other.
    for (const auto frames : benchmarkBlockSizes)
    {
        for (const auto& settings : benchmarkSettings)
        {
            for (int i = 0; i < static_cast<int> (Implementation::count); ++i)
            {
                const auto implementation = static_cast<Implementation> (i);

                if (auto* runner = runners()[static_cast<std::size_t> (i)])
                {
                    benchmark::RegisterBenchmark (benchmarkName (implementation, settings, frames).c_str(),
                                                  [runner, &settings, frames] (benchmark::State& state) {
                                                      runner (state, settings, frames);
                                                  })
                        ->Unit (benchmark::kNanosecond);
                }
            }
        }
    }

    // Initialize removes the library's own flags from argv; anything left over ends the run with
    // 1.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
