#pragma once
#include <memory>

#include "dsp/dsp.h"

// The one seam between the C entry points and the sound: the DSP a plug-in
// library plays. Each libOrvikPlugin_<name> defines it once, in the source
// orvik_add_plugin writes from PluginDsp.cpp.in (cmake/OrvikPlugins.cmake);
// Orvik_contextNew plays each context's voices on clones of what it returns.
namespace plugin_dsp {

// A new, uninitialised instance of the library's DSP.
std::unique_ptr<dsp> make();

}  // namespace plugin_dsp
