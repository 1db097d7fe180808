// clang-format off
#pragma once
#include "gui/UI.h"
#include "support/RecordingUI.h"
#include "Sibling.h"
