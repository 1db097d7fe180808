// libOrvikPlugin_osc.so is the static library linked behind the export list
// in OrvikPlugin_osc.map; this file only gives the target a source of its own.
#include "plugin/OrvikPlugin.h"
