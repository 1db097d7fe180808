// clang-format off
#pragma once
#include "gui/UI.h"
#include <json/not-checked.h>
#include "json/JSONUI.h"
// #include "plugin/OrvikPlugin.h" is a comment, not an include
