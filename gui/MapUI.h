#pragma once
#include <map>
#include <string>

#include "gui/PathBuilder.h"
#include "gui/UI.h"

// Remembers the zone of every control described to it under two keys, the
// control's parameter path and its bare label, and writes values into zones
// named by either key. Ranges, steps and metadata are not kept; sound files
// are not controls with a float zone and are ignored.
//
// Zones belong to the described DSP, which must outlive the map's use of
// them. When two controls share a path or a label, the one described last
// wins that key.
class MapUI : public UI, public PathBuilder {
public:
    MapUI() = default;
    ~MapUI() override = default;

    void openTabBox(const char* label) override { pushLabel(label); }
    void openHorizontalBox(const char* label) override { pushLabel(label); }
    void openVerticalBox(const char* label) override { pushLabel(label); }
    void closeBox() override { popLabel(); }

    void addButton(const char* label, float* zone) override { addZone(label, zone); }
    void addCheckButton(const char* label, float* zone) override { addZone(label, zone); }
    void addVerticalSlider(const char* label, float* zone, float, float, float, float) override
    {
        addZone(label, zone);
    }
    void addHorizontalSlider(const char* label, float* zone, float, float, float, float) override
    {
        addZone(label, zone);
    }
    void addNumEntry(const char* label, float* zone, float, float, float, float) override { addZone(label, zone); }
    void addHorizontalBargraph(const char* label, float* zone, float, float) override { addZone(label, zone); }
    void addVerticalBargraph(const char* label, float* zone, float, float) override { addZone(label, zone); }
    void addSoundfile(const char*, const char*, Soundfile**) override {}
    void declare(float*, const char*, const char*) override {}

    // Stores `value`, unchanged, into the zone whose path is `name`, or else
    // into the zone whose label is `name`; a name that is neither is ignored.
    // The path wins because a label may happen to spell another control's
    // path. Allocates nothing: called per note event and per voice.
    void setParamValue(const std::string& name, float value);

    // The current value of the zone found as setParamValue finds it; 0 when
    // `name` names no control.
    float getParamValue(const std::string& name) const;

protected:
    // Both maps are ordered by the bytes of their keys; derived receivers
    // walk the path map in that order.
    std::map<std::string, float*> fPathZoneMap;   // parameter path -> zone
    std::map<std::string, float*> fLabelZoneMap;  // label, spaces kept -> zone

private:
    void addZone(const char* label, float* zone);
    float* findZone(const std::string& name) const;
    // A null control label from a careless describer is taken as the empty
    // label (group labels are the label stack's to handle).
    static const char* textOf(const char* label) { return label ? label : ""; }
};
