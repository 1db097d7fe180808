#include "gui/GUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kFresh = -123456.65625;

// What the callbacks of one test saw, in call order.
struct CallLog {
    struct Call {
        int item;
        float value;
    };
    std::vector<Call> calls;
};

// A callback item that writes its id and value into a shared log.
struct Probe {
    CallLog* log;
    int id;
};

void logCall(float value, void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    probe->log->calls.push_back({probe->id, value});
}

// Counts its own deletions, so a test sees that a GUI deletes each item once.
class CountedItem : public uiGroupItem {
public:
    CountedItem(GUI* gui, float* zone, int* deleted) : uiGroupItem(gui, zone), fDeleted(deleted) {}
    ~CountedItem() override { ++*fDeleted; }

private:
    int* fDeleted;
};

std::vector<int> ids(const CallLog& log)
{
    std::vector<int> result;
    for (const auto& call : log.calls) result.push_back(call.item);
    return result;
}

TEST(GUITest, FreshItemsStartWithTheNeverSeenCacheAndShareTheirZonesList)
{
    GUI gui;
    float a = 0.0f, b = 0.0f, unobserved = 0.0f;
    auto* first = new uiGroupItem(&gui, &a);
    auto* second = new uiGroupItem(&gui, &a);
    auto* other = new uiGroupItem(&gui, &b);
    EXPECT_EQ(first->cache(), kFresh);

    const clist* list = gui.observersOf(&a);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uiItemBase*>(list->begin(), list->end()), (std::vector<uiItemBase*>{first, second}));
    ASSERT_NE(gui.observersOf(&b), nullptr);
    EXPECT_NE(gui.observersOf(&b), list);
    EXPECT_EQ(gui.observersOf(&b)->front(), other);
    EXPECT_EQ(gui.observersOf(&unobserved), nullptr);
    EXPECT_TRUE(GUI::gTimedZoneMap.empty());
}

TEST(GUITest, ModifyZoneWithTheCurrentValueOnlyUpdatesTheCallersCache)
{
    GUI gui;
    CallLog log;
    Probe p1{&log, 1}, p2{&log, 2};
    float zone = 5.0f;
    auto* caller = new uiCallbackItem(&gui, &zone, logCall, &p1);
    auto* other = new uiCallbackItem(&gui, &zone, logCall, &p2);

    caller->modifyZone(5.0f);
    EXPECT_EQ(zone, 5.0f);
    EXPECT_EQ(caller->cache(), 5.0);
    EXPECT_EQ(other->cache(), kFresh);
    EXPECT_TRUE(log.calls.empty());

    // The time-stamped form does nothing at all.
    caller->modifyZone(1.0, 9.0f);
    EXPECT_EQ(zone, 5.0f);
    EXPECT_EQ(caller->cache(), 5.0);
    EXPECT_TRUE(log.calls.empty());
}

TEST(GUITest, ModifyZoneReachesEveryOtherObserverWhoseCacheDiffersInOrder)
{
    GUI gui;
    CallLog log;
    Probe p1{&log, 1}, p2{&log, 2}, p3{&log, 3};
    float zone = 0.0f;
    float target = 0.0f;
    auto* first = new uiCallbackItem(&gui, &zone, logCall, &p1);
    auto* second = new uiCallbackItem(&gui, &zone, logCall, &p2);
    auto* group = new uiGroupItem(&gui, &zone);
    group->addZone(&target);
    auto* third = new uiCallbackItem(&gui, &zone, logCall, &p3);

    // Untouched observers still hold the start value: all are reached once.
    second->modifyZone(5.0f);
    EXPECT_EQ(zone, 5.0f);
    EXPECT_EQ(ids(log), (std::vector<int>{1, 3}));
    EXPECT_EQ(log.calls[0].value, 5.0f);
    EXPECT_EQ(target, 5.0f);
    EXPECT_EQ(first->cache(), 5.0);
    EXPECT_EQ(group->cache(), 5.0);
    EXPECT_EQ(third->cache(), 5.0);

    // The host writes the zone directly; the observers' caches keep 5, so a
    // write of 5 through one of them reaches nobody, yet stores the value.
    zone = 0.0f;
    target = 0.0f;
    log.calls.clear();
    first->modifyZone(5.0f);
    EXPECT_EQ(zone, 5.0f);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(target, 0.0f);
}

TEST(GUITest, GroupItemCopiesIntoEveryTargetButNotIntoItsOwnZone)
{
    GUI gui;
    float observed = 0.0f, t1 = 0.0f, t2 = 0.0f;
    auto* group = new uiGroupItem(&gui, &observed);

    observed = 3.0f;
    group->reflectZone();  // no target: only the cache follows
    EXPECT_EQ(group->cache(), 3.0);
    EXPECT_EQ(observed, 3.0f);

    group->addZone(&t1);
    group->addZone(&t2);
    group->addZone(&t1);  // duplicates are kept, in order
    EXPECT_EQ(group->targets(), (std::vector<float*>{&t1, &t2, &t1}));
    observed = 7.0f;
    group->reflectZone();
    EXPECT_EQ(t1, 7.0f);
    EXPECT_EQ(t2, 7.0f);

    // A write through another observer of the zone reaches the targets.
    auto* writer = new uiGroupItem(&gui, &observed);
    writer->modifyZone(-2.5f);
    EXPECT_EQ(t1, -2.5f);
    EXPECT_EQ(t2, -2.5f);
}

TEST(GUITest, CallbackItemCallsBackOnEveryReflectEvenWithoutChange)
{
    GUI gui;
    CallLog log;
    Probe probe{&log, 1};
    float zone = 2.0f;
    auto* item = new uiCallbackItem(&gui, &zone, logCall, &probe);
    item->reflectZone();
    item->reflectZone();
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].value, 2.0f);
    EXPECT_EQ(item->cache(), 2.0);

    // A null callback only updates the cache.
    float other = 4.0f;
    auto* silent = new uiCallbackItem(&gui, &other, nullptr, nullptr);
    silent->reflectZone();
    EXPECT_EQ(silent->cache(), 4.0);
}

TEST(GUITest, UpdateAllZonesReflectsOnlyChangedZonesOncePerChange)
{
    GUI gui;
    CallLog log;
    Probe probe{&log, 1};
    float groupZone = 0.0f, panic = 0.0f, t1 = 0.0f, t2 = 0.0f;
    auto* group = new uiGroupItem(&gui, &groupZone);
    group->addZone(&t1);
    group->addZone(&t2);
    new uiCallbackItem(&gui, &panic, logCall, &probe);

    // Fresh caches differ from every zone: the first update reflects all.
    gui.updateAllZones();
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(group->cache(), 0.0);

    log.calls.clear();
    gui.updateAllZones();  // nothing changed
    EXPECT_TRUE(log.calls.empty());

    groupZone = 0.25f;  // written by the host, as the parameter functions do
    gui.updateAllZones();
    EXPECT_EQ(t1, 0.25f);
    EXPECT_EQ(t2, 0.25f);
    EXPECT_TRUE(log.calls.empty());

    t1 = t2 = 0.0f;
    gui.updateAllZones();  // the value was carried once; the targets stay as written
    EXPECT_EQ(t1, 0.0f);

    panic = 1.0f;
    gui.updateAllZones();
    gui.updateAllZones();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].value, 1.0f);
}

TEST(GUITest, UpdateAllZonesWithNaNReflectsOncePerCall)
{
    GUI gui;
    CallLog log;
    Probe probe{&log, 1};
    float zone = std::numeric_limits<float>::quiet_NaN();
    new uiCallbackItem(&gui, &zone, logCall, &probe);
    gui.updateAllZones();
    gui.updateAllZones();
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_TRUE(std::isnan(log.calls[1].value));
}

TEST(GUITest, DestructionDeletesEveryListOwnedItemOnceAndLeavesTheOthersListed)
{
    const std::vector<GUI*> before(GUI::fGuiList.begin(), GUI::fGuiList.end());
    int deleted = 0;
    float a = 0.0f, b = 0.0f;
    auto* g1 = new GUI();
    auto* g2 = new GUI();
    auto* g3 = new GUI();
    new CountedItem(g2, &a, &deleted);
    new CountedItem(g2, &a, &deleted);
    new CountedItem(g2, &b, &deleted);
    auto* owned = new uiOwnedItem(g2, &a);

    std::vector<GUI*> expected = before;
    expected.insert(expected.end(), {g1, g2, g3});
    EXPECT_EQ(std::vector<GUI*>(GUI::fGuiList.begin(), GUI::fGuiList.end()), expected);

    delete g2;
    EXPECT_EQ(deleted, 3);
    expected = before;
    expected.insert(expected.end(), {g1, g3});
    EXPECT_EQ(std::vector<GUI*>(GUI::fGuiList.begin(), GUI::fGuiList.end()), expected);

    // The owned item outlives its GUI and is its creator's to delete; it no
    // longer reaches the GUI.
    owned->modifyZone(1.0f);
    EXPECT_EQ(a, 1.0f);
    delete owned;
    delete g1;
    delete g3;
    EXPECT_EQ(std::vector<GUI*>(GUI::fGuiList.begin(), GUI::fGuiList.end()), before);
}

TEST(GUITest, OwnedItemDeletedFirstLeavesItsList)
{
    GUI gui;
    float zone = 0.0f;
    auto* writer = new uiGroupItem(&gui, &zone);
    auto* owned = new uiOwnedItem(&gui, &zone);
    ASSERT_EQ(gui.observersOf(&zone)->size(), 2u);

    writer->modifyZone(3.0f);  // reaches the owned item
    EXPECT_EQ(owned->cache(), 3.0);
    delete owned;
    EXPECT_EQ(gui.observersOf(&zone)->size(), 1u);
    writer->modifyZone(4.0f);  // and no longer touches it
    gui.updateAllZones();
    EXPECT_EQ(zone, 4.0f);
}

// Hosts create and destroy contexts, each with GUIs of its own, on several
// threads at once; the shared list of GUIs must come out whole.
TEST(GUITest, GUIsOnSeveralThreadsJoinAndLeaveTheListIntact)
{
    const std::vector<GUI*> before(GUI::fGuiList.begin(), GUI::fGuiList.end());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                GUI first;
                GUI second;
            }
        });
    }
    {
        GUI held;
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(GUI::fGuiList.size(), before.size() + 1);
        EXPECT_EQ(GUI::fGuiList.back(), &held);
    }
    EXPECT_EQ(std::vector<GUI*>(GUI::fGuiList.begin(), GUI::fGuiList.end()), before);
}

TEST(GUITest, RunIsFalseBeforeAndAfterStop)
{
    GUI gui;
    gui.show();
    EXPECT_FALSE(gui.stopped());
    EXPECT_FALSE(gui.run());
    gui.stop();
    EXPECT_TRUE(gui.stopped());
    EXPECT_FALSE(gui.run());
}

}  // namespace
