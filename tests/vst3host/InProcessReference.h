#pragma once

// The processor run in this process, as the reference for what the bundle must produce.

#include "ReferenceCases.h"

namespace reference
{

/** Prepares a new processor for the case's sample rate with `maximumBlockSize`, applies the
    settings as a host's automation would (normalised values, before the first block) and
    processes the case's input in blocks of blockSize. */
std::array<std::vector<float>, 2> renderInProcess (const Settings& settings, double sampleRate,
                                                   int maximumBlockSize = blockSize);

} // namespace reference
