// libOrvikPlugin_osc.so is the static library linked behind the export list
// of OrvikEntryPoints.h; this file holds what only the shared library needs.
#include "dsp/RuntimePoolRelease.h"
#include "plugin/OrvikPlugin.h"
