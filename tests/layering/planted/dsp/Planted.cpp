// clang-format off
#include "dsp/dsp.h"

#include "gui/UI.h"
#include "json/JSONUI.h"
  #  include "plugin/OrvikPlugin.h"
