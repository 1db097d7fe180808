/*
 * Holds one small DSP description in two forms that a test can set against each other:
 * describeExample plays it as calls into a Meta and a UI, and kExampleDescription is the text
 * expected for those calls. Neither is derived from the other, so a change to one needs the same
 * change in the other. The channel counts stand only in the text, since describeExample passes
 * none. The lines helper is independent of both and builds other expected texts.
 */
#pragma once
// The description of a 2-in, 2-out DSP named "osc" with one vertical group
// holding two sliders, each with a unit: the calls that describe it, and
// the exact indented text the writer makes of them (43 lines).
#include <initializer_list>
#include <string>

#include "gui/UI.h"

// Whitespace counts in an exact comparison: the outer meta, ui and items brackets have a space
// before the line feed, a slider's own meta bracket has none, and no line feed follows the last
// brace.
inline const char* const kExampleDescription = "{\n"
                                               "\t\"name\": \"osc\",\n"
                                               "\t\"filename\": \"osc.dsp\",\n"
                                               "\t\"inputs\": \"2\",\n"
                                               "\t\"outputs\": \"2\",\n"
                                               "\t\"meta\": [ \n"
                                               "\t\t{ \"name\": \"osc\" },\n"
                                               "\t\t{ \"filename\": \"osc.dsp\" },\n"
                                               "\t\t{ \"version\": \"1.0\" }\n"
                                               "\t],\n"
                                               "\t\"ui\": [ \n"
                                               "\t\t{\n"
                                               "\t\t\t\"type\": \"vgroup\",\n"
                                               "\t\t\t\"label\": \"Oscillator\",\n"
                                               "\t\t\t\"items\": [ \n"
                                               "\t\t\t\t{\n"
                                               "\t\t\t\t\t\"type\": \"hslider\",\n"
                                               "\t\t\t\t\t\"label\": \"freq\",\n"
                                               "\t\t\t\t\t\"address\": \"/Oscillator/freq\",\n"
                                               "\t\t\t\t\t\"meta\": [\n"
                                               "\t\t\t\t\t\t{ \"unit\": \"Hz\" }\n"
                                               "\t\t\t\t\t],\n"
                                               "\t\t\t\t\t\"init\": \"1000\",\n"
                                               "\t\t\t\t\t\"min\": \"20\",\n"
                                               "\t\t\t\t\t\"max\": \"24000\",\n"
                                               "\t\t\t\t\t\"step\": \"1\"\n"
                                               "\t\t\t\t},\n"
                                               "\t\t\t\t{\n"
                                               "\t\t\t\t\t\"type\": \"hslider\",\n"
                                               "\t\t\t\t\t\"label\": \"volume\",\n"
                                               "\t\t\t\t\t\"address\": \"/Oscillator/volume\",\n"
                                               "\t\t\t\t\t\"meta\": [\n"
                                               "\t\t\t\t\t\t{ \"unit\": \"dB\" }\n"
                                               "\t\t\t\t\t],\n"
                                               "\t\t\t\t\t\"init\": \"-24\",\n"
                                               "\t\t\t\t\t\"min\": \"-96\",\n"
                                               "\t\t\t\t\t\"max\": \"0\",\n"
                                               "\t\t\t\t\t\"step\": \"0.1\"\n"
                                               "\t\t\t\t}\n"
                                               "\t\t\t]\n"
                                               "\t\t}\n"
                                               "\t]\n"
                                               "}";

inline void describeExample(Meta& meta, UI& ui)
{
    meta.declare("name", "osc");
    meta.declare("filename", "osc.dsp");
    meta.declare("version", "1.0");
    // Static, so that a receiver that keeps the pointers, as RecordingUI does, still holds valid
    // ones after the return. Repeated calls pass the same two zones, and the initial values go
    // only into the slider calls.
    static float freq = 0.0f, volume = 0.0f;
    // The group's label becomes the first part of both addresses in the text, as in
    // /Oscillator/freq.
    ui.openVerticalBox("Oscillator");
    ui.declare(&freq, "unit", "Hz");
    ui.addHorizontalSlider("freq", &freq, 1000.0f, 20.0f, 24000.0f, 1.0f);
    ui.declare(&volume, "unit", "dB");
    // As a float the step is not exactly 0.1: nine digits show 0.100000001, while the text above
    // has 0.1.
    ui.addHorizontalSlider("volume", &volume, -24.0f, -96.0f, 0.0f, 0.1f);
    ui.closeBox();
}

// Joins lines with line feeds, the way the writer separates them.
inline std::string lines(std::initializer_list<const char*> parts)
{
    std::string text;
    for (const char* part : parts) {
        // The line feed goes in front of a part, so none ends the result: "a" and "b" give "a\nb".
        // An empty first part leaves the text empty and so adds no line feed.
        if (!text.empty()) text += '\n';
        text += part;
    }
    return text;
}
