/*
 * Turns each UI or Meta call into one string appended to calls, so order and arguments can be
 * compared as plain text. The add calls also append their zone to zones, whose index therefore
 * counts add calls and not lines. Nothing here clears either vector, so several descriptions given
 * to one object follow one another.
 */
#pragma once
// A UI and Meta receiver that writes every call it gets as one line of text,
// so a test can compare whole descriptions with one assertion.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/UI.h"

// With both bases, one object can serve as both arguments of describeExample; it then holds three
// meta lines followed by six UI lines, and two zones.
class RecordingUI : public UI, public Meta {
public:
    std::vector<std::string> calls;
    // Zones in the order the add calls passed them (nullptr for sound files).
    std::vector<float*> zones;

    void openTabBox(const char* label) override { add("openTabBox", label); }
    void openHorizontalBox(const char* label) override { add("openHorizontalBox", label); }
    void openVerticalBox(const char* label) override { add("openVerticalBox", label); }
    void closeBox() override { calls.push_back("closeBox"); }
    void addButton(const char* label, float* zone) override { control("addButton", label, zone, ""); }
    void addCheckButton(const char* label, float* zone) override { control("addCheckButton", label, zone, ""); }
    void addVerticalSlider(const char* l, float* z, float i, float mn, float mx, float st) override
    {
        control("addVerticalSlider", l, z, numbers({i, mn, mx, st}));
    }
    void addHorizontalSlider(const char* l, float* z, float i, float mn, float mx, float st) override
    {
        control("addHorizontalSlider", l, z, numbers({i, mn, mx, st}));
    }
    void addNumEntry(const char* l, float* z, float i, float mn, float mx, float st) override
    {
        control("addNumEntry", l, z, numbers({i, mn, mx, st}));
    }
    void addHorizontalBargraph(const char* l, float* z, float mn, float mx) override
    {
        control("addHorizontalBargraph", l, z, numbers({mn, mx}));
    }
    void addVerticalBargraph(const char* l, float* z, float mn, float mx) override
    {
        control("addVerticalBargraph", l, z, numbers({mn, mx}));
    }
    void addSoundfile(const char* label, const char* url, Soundfile**) override
    {
        calls.push_back(std::string("addSoundfile ") + label + " " + url);
        // Keeps one entry for each add call, so later zones stay at their index.
        zones.push_back(nullptr);
    }
    void declare(float* zone, const char* key, const char* value) override
    {
        // Only whether the zone is null is written, as an address would differ between runs and
        // could not be matched against fixed text.
        calls.push_back(std::string(zone ? "declare zone " : "declare null ") + key + "=" + value);
    }
    void declare(const char* key, const char* value) override
    {
        calls.push_back(std::string("meta ") + key + "=" + value);
    }

private:
    void add(const char* op, const char* label) { calls.push_back(std::string(op) + " " + label); }
    void control(const char* op, const char* label, float* zone, const std::string& rest)
    {
        // No separator before rest: numbers starts each value with a space, and the buttons pass
        // an empty text, which leaves no trailing space.
        calls.push_back(std::string(op) + " " + label + rest);
        zones.push_back(zone);
    }
    static std::string numbers(std::initializer_list<float> values)
    {
        std::string text;
        char buffer[32];
        for (float v : values) {
            // Nine significant digits tell any two different finite floats apart, so a last-bit
            // change shows: 0.1f gives 0.100000001, 1000 stays 1000.
            std::snprintf(buffer, sizeof buffer, " %.9g", static_cast<double>(v));
            text += buffer;
        }
        return text;
    }
};
