/*
 * Checks how controls that share a path are tied together: the first zone registered is watched,
 * and updateAllZones copies its changes to the zones registered later. Boxes and labels form the
 * path that decides which zones belong together, and a separate panic zone triggers a callback
 * instead of a copy.
 */
#include "poly/GroupUI.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the allocator as the receiver of the panic callback. The untyped pointer is cast
// back to the log, so the log must outlive the group.
struct PanicLog {
    std::vector<float> values;
    static void record(float value, void* log) { static_cast<PanicLog*>(log)->values.push_back(value); }
};

TEST(GroupUITest, NoteControlsAreNeverLinked)
{
    float panic = 0.0f, zones[8] = {};
    PanicLog log;
    GroupUI group(&panic, PanicLog::record, &log);
    group.openVerticalBox("v");
    group.addHorizontalSlider("freq", &zones[0], 0, 0, 1, 1);
    group.addButton("gate", &zones[1]);
    group.addNumEntry("gain", &zones[2], 0, 0, 1, 1);
    // Ends in "freq" but is a control of its own, so only a whole last path segment counts as a
    // note control.
    group.addHorizontalSlider("myfreq", &zones[3], 0, 0, 1, 1);
    group.closeBox();
    group.addCheckButton("gate", &zones[4]);  // top level: /gate
    EXPECT_EQ(group.groupItem("/v/freq"), nullptr);
    EXPECT_EQ(group.groupItem("/v/gate"), nullptr);
    EXPECT_EQ(group.groupItem("/v/gain"), nullptr);
    EXPECT_EQ(group.groupItem("/gate"), nullptr);
    EXPECT_NE(group.groupItem("/v/myfreq"), nullptr);
}

TEST(GroupUITest, FirstZoneOfAPathIsObservedLaterOnesAreTargets)
{
    float panic = 0.0f, group0 = 0.0f, voice1 = 0.0f, voice2 = 0.0f;
    PanicLog log;
    GroupUI group(&panic, PanicLog::record, &log);
    group.addHorizontalSlider("volume", &group0, 0, 0, 1, 1);
    group.addHorizontalSlider("volume", &voice1, 0, 0, 1, 1);
    group.addVerticalSlider("volume", &voice2, 0, 0, 1, 1);
    // Registered directly under its finished path instead of through a slider, yet it joins the
    // same item.
    group.insertMap("/volume", &voice2);  // the same zone twice is kept twice
    uiGroupItem* item = group.groupItem("/volume");
    ASSERT_NE(item, nullptr);
    // The watched zone group0 is not among its own targets, and the targets keep the order of
    // registration.
    EXPECT_EQ(item->targets(), (std::vector<float*>{&voice1, &voice2, &voice2}));

    group0 = 0.75f;
    group.updateAllZones();
    EXPECT_EQ(voice1, 0.75f);
    EXPECT_EQ(voice2, 0.75f);
    EXPECT_EQ(group0, 0.75f);
}

TEST(GroupUITest, PanicItemCallsBackWhenThePanicZoneChanges)
{
    float panic = 0.0f;
    PanicLog log;
    GroupUI group(&panic, PanicLog::record, &log);
    ASSERT_NE(group.panicItem(), nullptr);
    group.updateAllZones();  // first sight of the zone
    group.updateAllZones();  // unchanged: no call
    panic = 1.0f;
    group.updateAllZones();
    group.updateAllZones();
    // Four updates give two calls. The first reports 0 although nothing changed, because the item
    // has no earlier value to compare with; the second reports the step to 1.
    EXPECT_EQ(log.values, (std::vector<float>{0.0f, 1.0f}));
}

TEST(GroupUITest, NullGroupLabelIsTheEmptyLabel)
{
    float panic = 0.0f, group0 = 0.0f, voice = 0.0f;
    PanicLog log;
    GroupUI group(&panic, PanicLog::record, &log);
    group.openHorizontalBox(nullptr);
    group.addHorizontalSlider("volume", &group0, 0, 0, 1, 1);
    group.closeBox();
    group.openVerticalBox("");
    group.addHorizontalSlider("volume", &voice, 0, 0, 1, 1);
    group.closeBox();
    // The path is the root slash, an empty label, a slash and "volume". If null were treated
    // differently from "", the two sliders would have different paths and the voice would not be a
    // target.
    uiGroupItem* item = group.groupItem("//volume");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->targets(), (std::vector<float*>{&voice}));
}

}  // namespace
