// A host interface beside plugin/ reaching into it.
#include "dsp/AudioChannels.h"
#include "plugin/OrvikContext.h"
