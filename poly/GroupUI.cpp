/*
 * Receives controls as full paths and lets the path map decide whether a zone starts a link or
 * extends one, so the group DSP must be described before the voices.
 */
#include "poly/GroupUI.h"

#include "poly/NotePaths.h"

GroupUI::GroupUI(float* panicZone, PanicCallback callback, void* argument)
    : fPanicItem(new uiCallbackItem(this, panicZone, callback, argument))
{}

void GroupUI::insertMap(std::string path, float* zone)
{
    // Tested before the lookup, so groupItem gives null for these paths.
    if (note_paths::isNoteControl(path)) return;
    const auto found = fLabelZoneMap.find(path);
    if (found != fLabelZoneMap.end()) {
        found->second->addZone(zone);
    } else {
        fLabelZoneMap.emplace(std::move(path), new uiGroupItem(this, zone));
    }
}

uiGroupItem* GroupUI::groupItem(const std::string& path) const
{
    const auto found = fLabelZoneMap.find(path);
    return found == fLabelZoneMap.end() ? nullptr : found->second;
}
