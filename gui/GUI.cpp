#include "gui/GUI.h"

#include <mutex>

template class uiTypedItem<float>;

std::list<GUI*> GUI::fGuiList;
std::map<float*, ringbuffer_t*> GUI::gTimedZoneMap;

namespace {

// Every context builds and destroys GUIs, and hosts create contexts on
// several threads at once, so the one list they all join and leave is
// guarded. Only construction and destruction take the lock; nothing on the
// audio path does. Constant-initialised, so it exists before any static GUI.
std::mutex gGuiListMutex;

}  // namespace

clist::~clist()
{
    for (uiItemBase* item : *this) {
        if (!item) continue;
        if (auto* owned = dynamic_cast<uiOwnedItem*>(item)) {
            owned->detachFromGUI();
        } else {
            delete item;
        }
    }
}

GUI::GUI()
{
    const std::lock_guard<std::mutex> lock(gGuiListMutex);
    fGuiList.push_back(this);
}

GUI::~GUI()
{
    for (auto& entry : fZoneMap) {
        delete entry.second;
        entry.second = nullptr;
    }
    const std::lock_guard<std::mutex> lock(gGuiListMutex);
    fGuiList.remove(this);
}

void GUI::registerZone(float* zone, uiItemBase* item)
{
    clist*& observers = fZoneMap[zone];
    if (!observers) observers = new clist();
    observers->push_back(item);
}

void GUI::unregisterZone(float* zone, uiItemBase* item)
{
    const auto entry = fZoneMap.find(zone);
    if (entry != fZoneMap.end() && entry->second) entry->second->remove(item);
}

const clist* GUI::observersOf(const float* zone) const
{
    const auto entry = fZoneMap.find(const_cast<float*>(zone));
    return entry == fZoneMap.end() ? nullptr : entry->second;
}

void GUI::updateAllZones()
{
    for (const auto& entry : fZoneMap) {
        if (!entry.second) continue;
        const double value = *entry.first;
        for (uiItemBase* item : *entry.second) {
            if (item && item->cache() != value) item->reflectZone();
        }
    }
}
