#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

/** A long stereo noise signal that the benchmarks walk through block by block, in place. When the
    end is reached the original noise is restored with the timer paused, so every implementation
    always sees the same kind of audio, never its own output fed back. */
class BenchmarkSignal
{
public:
    explicit BenchmarkSignal (int blockSize)
        : block (blockSize > 0 ? blockSize : 1),
          frames (block * ((capacityFrames + block - 1) / block))
    {
        std::mt19937 rng (20240501u);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        for (auto& channel : pristine)
        {
            channel.resize (static_cast<std::size_t> (frames));
            for (auto& v : channel)
                v = noise (rng);
        }

        working[0] = pristine[0];
        working[1] = pristine[1];
    }

    /** Channel pointers of the next block; restores the signal (untimed) once all was used. */
    float* const* next (benchmark::State& state)
    {
        if (offset + block > frames)
        {
            state.PauseTiming();
            working[0] = pristine[0];
        working[1] = pristine[1];
            offset = 0;
            state.ResumeTiming();
        }

        pointers[0] = working[0].data() + offset;
        pointers[1] = working[1].data() + offset;
        offset += block;
        return pointers;
    }

private:
    static constexpr int capacityFrames = 1 << 16;

    const int block;
    const int frames;
    int offset = 0;
    std::vector<float> pristine[2], working[2];
    float* pointers[2] {};
};
