// Every libOrvikPlugin_<name> is the static libraries linked behind the
// export list of OrvikEntryPoints.h, with the factory of its DSP
// (PluginDsp.h); this file holds what only a shared library needs.
#include "dsp/RuntimePoolRelease.h"
#include "plugin/OrvikPlugin.h"
