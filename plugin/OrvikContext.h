#pragma once
#include "plugin/OrvikPlugin.h"
#include "plugin/unitypolydsp.h"

// What an OrvikContext* handle points at: the context itself, under the
// name the C header gives its opaque type. The entry points reach it by an
// ordinary derived-to-base conversion, so the pointer the library hands out
// is the one it gets back, with no cast in between. Adds nothing to the
// context.
struct OrvikContext final : public unitypolydsp {
    using unitypolydsp::unitypolydsp;
};
