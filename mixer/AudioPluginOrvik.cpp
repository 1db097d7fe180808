// libAudioPluginOrvik is the static mixer library linked behind the export
// list in AudioPluginOrvik.map; this file holds what only the shared
// library needs.
#include "mixer/AudioPluginOrvik.h"
#include "dsp/RuntimePoolRelease.h"
