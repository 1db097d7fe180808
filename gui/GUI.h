#pragma once
// Zone observers.
//
// An item observes one zone: it remembers the last value it wrote to or read
// from the zone (its cache) and reacts when asked to (reflectZone). A GUI is
// a UI receiver that keeps, per zone, the list of items observing it, so a
// change made through one item (modifyZone) reaches all the others of the
// same zone. Values move only when someone calls modifyZone, reflectZone or
// GUI::updateAllZones; nothing polls the zones on its own.
//
// Ownership: a GUI owns its observer lists; a list owns its items, except
// items of kind uiOwnedItem, which belong to whoever created them. Items
// never own zones.
#include <list>
#include <map>
#include <vector>

#include "gui/UI.h"

// Known by name only: nothing in this library creates or reads one.
struct ringbuffer_t;

class uiItemBase;

// The observers of one zone, in registration order.
class clist : public std::list<uiItemBase*> {
public:
    clist() = default;
    clist(const clist&) = delete;
    clist& operator=(const clist&) = delete;
    // Deletes every item except uiOwnedItem ones, which are only told that
    // their GUI is gone.
    virtual ~clist();
};

class GUI : public UI {
public:
    // Every live GUI, in construction order. GUIs join and leave it under a
    // lock, from any thread; whoever walks it while other threads create or
    // destroy GUIs must keep them from doing so.
    static std::list<GUI*> fGuiList;
    // Zone to ring-buffer map for time-stamped zones; kept for callers that
    // want one, filled by nothing in this library.
    static std::map<float*, ringbuffer_t*> gTimedZoneMap;

    GUI();
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;
    // Deletes the observer lists (and with them every item they own), then
    // leaves fGuiList.
    ~GUI() override;

    // A GUI describes nothing by itself: every UI operation is a no-op.
    void openTabBox(const char*) override {}
    void openHorizontalBox(const char*) override {}
    void openVerticalBox(const char*) override {}
    void closeBox() override {}
    void addButton(const char*, float*) override {}
    void addCheckButton(const char*, float*) override {}
    void addVerticalSlider(const char*, float*, float, float, float, float) override {}
    void addHorizontalSlider(const char*, float*, float, float, float, float) override {}
    void addNumEntry(const char*, float*, float, float, float, float) override {}
    void addHorizontalBargraph(const char*, float*, float, float) override {}
    void addVerticalBargraph(const char*, float*, float, float) override {}
    void addSoundfile(const char*, const char*, Soundfile**) override {}
    void declare(float*, const char*, const char*) override {}

    virtual void show() {}
    virtual bool run() { return false; }
    virtual void stop() { fStopped = true; }
    bool stopped() const { return fStopped; }

    // Appends `item` to the observer list of `zone`, creating the list on
    // the zone's first observer. Items call it from their constructor.
    void registerZone(float* zone, uiItemBase* item);

    // The observers of `zone`, or null when it has none.
    const clist* observersOf(const float* zone) const;

    // Brings every observer of this GUI up to date: for each zone, in
    // ascending address order, each item on its list whose cache differs
    // from the zone's current value is reflected, in list order.
    // Allocates nothing, so it may run at the start of every audio block.
    // A zone holding NaN never compares equal to a cache, so its observers
    // are reflected on every call (once each); that is harmless: a group
    // item copies the NaN again, a callback sees it again.
    void updateAllZones();

private:
    friend class uiOwnedItem;
    // Takes an owned item off its zone's list; the list stays, possibly empty.
    void unregisterZone(float* zone, uiItemBase* item);

    std::map<float*, clist*> fZoneMap;  // owns the lists
    bool fStopped = false;
};

// The root of every observer.
class uiItemBase {
public:
    uiItemBase(const uiItemBase&) = delete;
    uiItemBase& operator=(const uiItemBase&) = delete;
    virtual ~uiItemBase() = default;

    // Writes `v` to the zone and tells the zone's other observers.
    virtual void modifyZone(float v) = 0;
    // Time-stamped form; the date is ignored and nothing happens.
    virtual void modifyZone(double /*date*/, float /*v*/) {}
    // The last value this item wrote or read.
    virtual double cache() = 0;
    // Reacts to the zone's current value.
    virtual void reflectZone() = 0;

protected:
    explicit uiItemBase(GUI* gui) : fGUI(gui) {}
    GUI* fGUI;
};

template <typename REAL>
class uiTypedItem : public uiItemBase {
public:
    // Outside the range of every control, so a fresh item differs from
    // whatever value its zone is given first.
    static constexpr REAL kNeverSeen = REAL(-123456.65625);

    using uiItemBase::modifyZone;
    void modifyZone(REAL v) override;
    double cache() override { return fCache; }

protected:
    uiTypedItem(GUI* gui, REAL* zone) : uiItemBase(gui), fZone(zone), fCache(kNeverSeen)
    {
        gui->registerZone(zone, this);
    }

    REAL* fZone;
    REAL fCache;
};

template <typename REAL>
void uiTypedItem<REAL>::modifyZone(REAL v)
{
    fCache = v;
    if (*fZone == v) return;
    *fZone = v;
    const clist* observers = fGUI ? fGUI->observersOf(fZone) : nullptr;
    if (!observers) return;
    // This item's own cache equals v now, so the test skips it.
    for (uiItemBase* item : *observers) {
        if (item && item->cache() != static_cast<double>(v)) item->reflectZone();
    }
}

// The one instantiation in use is compiled once, in GUI.cpp.
extern template class uiTypedItem<float>;

class uiItem : public uiTypedItem<float> {
public:
    using uiTypedItem<float>::modifyZone;
    void modifyZone(float v) override { uiTypedItem<float>::modifyZone(v); }

protected:
    uiItem(GUI* gui, float* zone) : uiTypedItem<float>(gui, zone) {}
};

// Calls a function with the zone's value each time it is reflected.
class uiCallbackItem : public uiItem {
public:
    using uiCallback = void (*)(float value, void* argument);

    uiCallbackItem(GUI* gui, float* zone, uiCallback callback, void* argument)
        : uiItem(gui, zone), fCallback(callback), fArgument(argument)
    {}

    void reflectZone() override
    {
        fCache = *fZone;
        if (fCallback) fCallback(fCache, fArgument);
    }

private:
    uiCallback fCallback;
    void* fArgument;
};

// Copies the observed zone's value into a list of target zones.
class uiGroupItem : public uiItem {
public:
    uiGroupItem(GUI* gui, float* zone) : uiItem(gui, zone) {}

    // Appends a target; the same zone may be added more than once and is
    // then written once per entry.
    void addZone(float* zone) { fTargets.push_back(zone); }
    const std::vector<float*>& targets() const { return fTargets; }

    void reflectZone() override
    {
        fCache = *fZone;
        for (float* target : fTargets) *target = fCache;
    }

private:
    std::vector<float*> fTargets;
};

// An observer that belongs to its creator, not to the observer list: the
// creator deletes it, before or after its GUI. Deleting it first takes it
// off the list, so the list never holds a dangling item; deleting the GUI
// first only detaches it.
class uiOwnedItem : public uiItem {
public:
    uiOwnedItem(GUI* gui, float* zone) : uiItem(gui, zone) {}
    ~uiOwnedItem() override
    {
        if (fGUI) fGUI->unregisterZone(fZone, this);
    }

    // Remembers the zone's value; it has nothing else to update.
    void reflectZone() override { fCache = *fZone; }

private:
    friend class clist;
    void detachFromGUI() { fGUI = nullptr; }
};
