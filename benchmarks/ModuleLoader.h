#pragma once

#include "Vst3Host.h"

#include <string>

/** The built module through the JUCE-free test host, loaded on first use and kept for the whole
    run; null, with `error` set, if it does not load. */
vst3host::Module* loadedModule (std::string& error);
