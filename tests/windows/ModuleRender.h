#pragma once

// Renders the shared reference cases through a loaded module exactly as a host would, so that
// the Linux and the Windows builds of the module can be compared sample by sample (they agree to
// within a few float steps, as the two C runtimes' maths functions round differently). The input
// is handed in rather than computed: the two platforms' sin() need not agree in the last bit.

#include "ReferenceCases.h"
#include "Vst3Host.h"

#include <array>
#include <string>
#include <vector>

namespace windowstest
{

using Stereo = std::array<std::vector<float>, 2>;

/** The case's settings arrive as automation at sample offset 0 of the first block, at the
    case's sample rate, in blocks of reference::blockSize. Returns false and sets `error` if the
    plug-in could not be set up or a block failed. */
bool renderCase (vst3host::Module& module, const reference::Case& c, const Stereo& input,
                 Stereo& output, std::string& error);

/** The file the Linux module's render is shared in: the input's two channels, then the two
    output channels of every case in the order of reference::cases(), each reference::numFrames
    32-bit floats in the machine's byte order (both platforms are little-endian x86-64). */
std::vector<float> flatten (const Stereo& input, const std::vector<Stereo>& outputs);
bool unflatten (const std::vector<float>& flat, Stereo& input, std::vector<Stereo>& outputs);

bool writeFloats (const std::string& path, const std::vector<float>& data);
bool readFloats (const std::string& path, std::vector<float>& data);

} // namespace windowstest
