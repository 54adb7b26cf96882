#pragma once

#include "BenchmarkSettings.h"

#include <benchmark/benchmark.h>

#include <cstdint>

/** The implementations measured side by side; the ratio table divides by the first. */
enum class Implementation { baseline, processBlock, module, count };

const char* implementationName (Implementation implementation) noexcept;

/** Runs one implementation for one setting and block size (frames may be 0). */
using BenchmarkRunner = void (*) (benchmark::State&, const NamedSettings&, int frames);

/** Called from the implementations' files during static initialisation; main() registers the
    benchmarks from this table, interleaved by block size and setting. */
void registerImplementation (Implementation implementation, BenchmarkRunner runner);

/** Whether the processor's output and filter history match the baseline's bit for bit on a few
    blocks of noise, for every setting: the ratios compare the same arithmetic, or nothing. */
bool processorMatchesBaseline();

/** Items are stereo frames; a block of 0 frames counts as one item, so its figure is per block. */
inline void setProcessedCount (benchmark::State& state, int frames)
{
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * (frames > 0 ? frames : 1));
}
