#pragma once

// The processor run in this process, as the reference for what the bundle must produce.

#include "ReferenceCases.h"

namespace reference
{

/** Prepares a new processor for `sampleRate` and `maximumBlockSize`, and processes the input in
    blocks of blockSize, applying the case's settings as a host's automation would: normalised
    values, before the first block and before block changeBlock. */
std::array<std::vector<float>, 2> renderInProcess (const Case& c, double sampleRate, int maximumBlockSize = blockSize);

inline std::array<std::vector<float>, 2> renderInProcess (const Case& c)
{
    return renderInProcess (c, c.sampleRate);
}

} // namespace reference
