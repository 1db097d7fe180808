#pragma once
#include "dsp/dsp.h"
#include "poly/midi.h"

// A DSP that plays notes: the decorator side is the signal path (its inner
// DSP is the instrument's prototype), the midi side takes the note events.
class dsp_poly : public decorator_dsp, public midi {
public:
    explicit dsp_poly(dsp* prototype) : decorator_dsp(prototype) {}

    // Whether the voices' own controls are hidden behind the group controls
    // in later descriptions.
    virtual void setGroup(bool group) = 0;
    virtual bool getGroup() = 0;
};
