#pragma once
// The two visitor interfaces through which every DSP describes itself:
// `UI` receives the control tree (groups, controls with their zones, item
// metadata), `Meta` receives the global key/value metadata.
//
// A DSP's buildUserInterface makes one depth-first walk: for a group, its
// item metadata as declare(nullptr, key, value), then open*Box(label), the
// children, closeBox(); for a control, its item metadata as
// declare(zone, key, value), then the add* call. Metadata therefore always
// precedes the call it qualifies.

// Known to the interface by name only: nothing in this library creates,
// reads or frees one; a DSP passes the address of its own slot.
struct Soundfile;

class UI {
public:
    virtual ~UI() = default;

    // Groups. Labels are NUL-terminated byte strings, used unchanged.
    virtual void openTabBox(const char* label) = 0;
    virtual void openHorizontalBox(const char* label) = 0;
    virtual void openVerticalBox(const char* label) = 0;
    virtual void closeBox() = 0;

    // Momentary (button) and toggle (check button) controls; the zone holds 0 or 1.
    virtual void addButton(const char* label, float* zone) = 0;
    virtual void addCheckButton(const char* label, float* zone) = 0;

    // Continuous input controls: initial value, minimum, maximum, step.
    virtual void addVerticalSlider(const char* label, float* zone, float init, float min, float max, float step) = 0;
    virtual void addHorizontalSlider(const char* label, float* zone, float init, float min, float max, float step) = 0;
    virtual void addNumEntry(const char* label, float* zone, float init, float min, float max, float step) = 0;

    // Output controls (meters): the DSP writes the zone.
    virtual void addHorizontalBargraph(const char* label, float* zone, float min, float max) = 0;
    virtual void addVerticalBargraph(const char* label, float* zone, float min, float max) = 0;

    // Sound-file control; zone is the address of the DSP's Soundfile* slot.
    virtual void addSoundfile(const char* label, const char* url, Soundfile** zone) = 0;

    // One item-metadata pair for the control owning `zone`, or for the group
    // that opens next when `zone` is null.
    virtual void declare(float* zone, const char* key, const char* value) = 0;
};

class Meta {
public:
    virtual void declare(const char* key, const char* value) = 0;
    virtual ~Meta() = default;
};
