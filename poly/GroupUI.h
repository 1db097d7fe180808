#pragma once
#include <map>
#include <string>

#include "gui/GUI.h"
#include "gui/PathBuilder.h"

// Links the same control across voices. Described to it, the group DSP's
// controls come first: each becomes the observed zone of a group item; every
// later control of the same path (the voices') becomes one of that item's
// targets, in description order. Gate, frequency and gain controls are not
// linked: each voice sets them itself from its notes.
//
// It also observes the "Panic" zone with a callback item.
class GroupUI : public GUI, public PathBuilder {
public:
    using PanicCallback = void (*)(float value, void* argument);

    GroupUI(float* panicZone, PanicCallback callback, void* argument);
    // The map and the label stack go first; the GUI then deletes every
    // observer (group items and the panic item). Zones are untouched.
    ~GroupUI() override = default;

    void openTabBox(const char* label) override { pushLabel(label); }
    void openHorizontalBox(const char* label) override { pushLabel(label); }
    void openVerticalBox(const char* label) override { pushLabel(label); }
    void closeBox() override { popLabel(); }

    // Ranges, initial values and steps play no part in a link.
    void addButton(const char* label, float* zone) override { insertMap(buildPath(label), zone); }
    void addCheckButton(const char* label, float* zone) override { insertMap(buildPath(label), zone); }
    void addVerticalSlider(const char* label, float* zone, float, float, float, float) override
    {
        insertMap(buildPath(label), zone);
    }
    void addHorizontalSlider(const char* label, float* zone, float, float, float, float) override
    {
        insertMap(buildPath(label), zone);
    }
    void addNumEntry(const char* label, float* zone, float, float, float, float) override
    {
        insertMap(buildPath(label), zone);
    }
    void addHorizontalBargraph(const char* label, float* zone, float, float) override
    {
        insertMap(buildPath(label), zone);
    }
    void addVerticalBargraph(const char* label, float* zone, float, float) override
    {
        insertMap(buildPath(label), zone);
    }

    // Links `zone` under `path`: the first zone of a path is observed, the
    // later ones are its targets (the same zone may be added twice).
    void insertMap(std::string path, float* zone);

    // The group item of a linked path, or null.
    uiGroupItem* groupItem(const std::string& path) const;
    uiCallbackItem* panicItem() const { return fPanicItem; }

private:
    std::map<std::string, uiGroupItem*> fLabelZoneMap;  // not owned: the GUI's lists own the items
    uiCallbackItem* fPanicItem;
};
