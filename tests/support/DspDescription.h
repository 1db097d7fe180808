#pragma once
// A DSP's description and metadata as RecordingUI lines, and the lines the
// oscillator "osc" gives: one vertical group holding its two sliders.
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "support/RecordingUI.h"

// The calls of d.buildUserInterface; `zones`, when given, receives the
// zones the add calls passed.
inline std::vector<std::string> descriptionOf(dsp& d, std::vector<float*>* zones = nullptr)
{
    RecordingUI ui;
    d.buildUserInterface(&ui);
    if (zones) *zones = ui.zones;
    return ui.calls;
}

// The calls of d.metadata.
inline std::vector<std::string> metadataOf(dsp& d)
{
    RecordingUI meta;
    d.metadata(&meta);
    return meta.calls;
}

// What the oscillator describes, call by call: its "freq" and "volume"
// sliders (init, min, max, step) in the group "Oscillator", each after its
// unit.
inline const std::vector<std::string>& oscillatorDescription()
{
    static const std::vector<std::string> calls = {
        "openVerticalBox Oscillator",
        "declare zone unit=Hz",
        "addHorizontalSlider freq 1000 20 24000 1",
        "declare zone unit=dB",
        "addHorizontalSlider volume -24 -96 0 0.100000001",
        "closeBox",
    };
    return calls;
}
