/*
 * Stores zone pointers by path and by label while controls are being described, then resolves
 * names through them for direct reads and writes.
 */
#include "gui/MapUI.h"

void MapUI::addZone(const char* label, float* zone)
{
    const std::string name = textOf(label);
    // buildPath reads the groups open at this moment, so this must run before their closeBox.
    fPathZoneMap[buildPath(name)] = zone;
    fLabelZoneMap[name] = zone;
}

float* MapUI::findZone(const std::string& name) const
{
    auto byPath = fPathZoneMap.find(name);
    if (byPath != fPathZoneMap.end()) return byPath->second;
    auto byLabel = fLabelZoneMap.find(name);
    if (byLabel != fLabelZoneMap.end()) return byLabel->second;
    return nullptr;
}

void MapUI::setParamValue(const std::string& name, float value)
{
    if (float* zone = findZone(name)) *zone = value;
}

float MapUI::getParamValue(const std::string& name) const
{
    const float* zone = findZone(name);
    return zone ? *zone : 0.0f;
}
