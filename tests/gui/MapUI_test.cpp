/*
 * Checks that a control described to MapUI can be reached again by name, through one table keyed
 * by full path and one keyed by bare label. The tests describe controls, either by hand or through
 * mydsp, and then write by name and look at the float that was registered. The groups open at the
 * moment a control is added decide its path, so the order of open, add and close calls matters.
 * The tables hold addresses, not values, which is why a plain local float shows whether a write
 * arrived.
 */
#include "gui/MapUI.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dsp/mydsp.h"
#include "support/RecordingUI.h"

namespace {

// Exposes the maps so that tests can see exactly which keys were made.
class InspectedMapUI : public MapUI {
public:
    using MapUI::fLabelZoneMap;
    using MapUI::fPathZoneMap;
};

// A std::map iterates in key order, so expected lists must be written sorted, not in the order the
// controls were added. For example "/T/V/entry" precedes "/T/V/hslider" although it is added after
// it, and "/T/button" follows both because capitals sort before small letters.
std::vector<std::string> keysOf(const std::map<std::string, float*>& map)
{
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

TEST(MapUITest, OscillatorIsReachedByPathAndByLabel)
{
    mydsp osc;
    RecordingUI recorded;
    // Describing the same oscillator to a second receiver yields the zone addresses independently
    // of MapUI, so the map's pointers have something to be compared with.
    osc.buildUserInterface(&recorded);
    ASSERT_EQ(recorded.zones.size(), 2u);
    float* freq = recorded.zones[0];
    float* volume = recorded.zones[1];

    InspectedMapUI map;
    osc.buildUserInterface(&map);
    EXPECT_EQ(keysOf(map.fPathZoneMap), (std::vector<std::string>{"/Oscillator/freq", "/Oscillator/volume"}));
    EXPECT_EQ(keysOf(map.fLabelZoneMap), (std::vector<std::string>{"freq", "volume"}));
    // operator[] inserts a null pointer for a missing key, so the key lists are compared before
    // this access could change them.
    EXPECT_EQ(map.fPathZoneMap["/Oscillator/freq"], freq);
    EXPECT_EQ(map.fLabelZoneMap["volume"], volume);

    map.setParamValue("/Oscillator/freq", 440.0f);
    EXPECT_EQ(*freq, 440.0f);
    map.setParamValue("freq", 220.0f);
    EXPECT_EQ(*freq, 220.0f);
    // Stored unchanged: no clamping to the slider's -96 … 0 range.
    map.setParamValue("volume", 1.0e9f);
    EXPECT_EQ(*volume, 1.0e9f);
    EXPECT_EQ(map.getParamValue("/Oscillator/volume"), 1.0e9f);
    EXPECT_EQ(*freq, 220.0f);
}

TEST(MapUITest, EveryKindOfControlIsRegisteredUnderItsGroups)
{
    float zones[7] = {};
    Soundfile* sound = nullptr;
    InspectedMapUI map;
    map.openTabBox("T");
    map.addButton("button", &zones[0]);
    map.openHorizontalBox("H");
    map.addCheckButton("check", &zones[1]);
    map.addVerticalSlider("vslider", &zones[2], 1, 0, 2, 1);
    map.closeBox();
    map.openVerticalBox("V");
    map.declare(&zones[3], "unit", "Hz");
    map.addHorizontalSlider("hslider", &zones[3], 1, 0, 2, 1);
    map.addNumEntry("entry", &zones[4], 1, 0, 2, 1);
    // A soundfile is registered with a Soundfile pointer, not a float, and gets no key in either
    // map. Eight controls are therefore described but seven keys are expected.
    map.addSoundfile("sound", "url", &sound);
    map.closeBox();
    map.closeBox();
    // Both nested boxes and the tab box are closed by now, so the bargraphs sit at the top level
    // and their paths have a single slash.
    map.addHorizontalBargraph("hbar", &zones[5], 0, 1);
    map.addVerticalBargraph("vbar", &zones[6], 0, 1);

    EXPECT_EQ(keysOf(map.fPathZoneMap), (std::vector<std::string>{"/T/H/check", "/T/H/vslider", "/T/V/entry",
                                                                  "/T/V/hslider", "/T/button", "/hbar", "/vbar"}));
    EXPECT_EQ(map.fLabelZoneMap.size(), 7u);
    EXPECT_EQ(map.fPathZoneMap["/T/V/hslider"], &zones[3]);

    // Output bargraphs are written like any other control.
    map.setParamValue("/vbar", 0.5f);
    map.setParamValue("hbar", 0.75f);
    EXPECT_EQ(zones[6], 0.5f);
    EXPECT_EQ(zones[5], 0.75f);
    EXPECT_EQ(sound, nullptr);
}

TEST(MapUITest, PathMapIsSearchedBeforeLabelMap)
{
    // The second control's label spells the first control's path.
    float inGroup = 0.0f;
    float topLevel = 0.0f;
    InspectedMapUI map;
    map.openVerticalBox("B");
    map.addHorizontalSlider("y", &inGroup, 0, 0, 1, 0);
    map.closeBox();
    map.addHorizontalSlider("/B/y", &topLevel, 0, 0, 1, 0);
    // The path is a slash followed by the label, and slashes inside a label are kept, hence the
    // double slash. The two asserts make sure that "/B/y" really is ambiguous: a path for inGroup
    // and a label for topLevel.
    ASSERT_EQ(map.fPathZoneMap.count("//B/y"), 1u);
    ASSERT_EQ(map.fLabelZoneMap.count("/B/y"), 1u);

    map.setParamValue("/B/y", 3.0f);
    EXPECT_EQ(inGroup, 3.0f);
    EXPECT_EQ(topLevel, 0.0f);
    EXPECT_EQ(map.getParamValue("/B/y"), 3.0f);

    // A text that is only a label still reaches its control.
    map.setParamValue("y", 4.0f);
    EXPECT_EQ(inGroup, 4.0f);
    EXPECT_EQ(topLevel, 0.0f);
}

TEST(MapUITest, DuplicatesKeepTheControlDescribedLast)
{
    float first = 0.0f;
    float second = 0.0f;
    float again = 0.0f;
    InspectedMapUI map;
    map.openVerticalBox("A");
    map.addHorizontalSlider("gain", &first, 0, 0, 1, 0);
    map.closeBox();
    map.openVerticalBox("B");
    map.addHorizontalSlider("gain", &second, 0, 0, 1, 0);
    map.closeBox();

    // Same label in two groups: both paths, one label entry for the later.
    EXPECT_EQ(keysOf(map.fPathZoneMap), (std::vector<std::string>{"/A/gain", "/B/gain"}));
    map.setParamValue("gain", 0.5f);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.5f);
    map.setParamValue("/A/gain", 0.25f);
    EXPECT_EQ(first, 0.25f);

    // Same path described twice: the later zone replaces the earlier.
    map.openVerticalBox("A");
    // Adding a control under a known path overwrites the stored pointer, so the path count stays
    // at 2 and the first float keeps its 0.25.
    map.addButton("gain", &again);
    map.closeBox();
    EXPECT_EQ(map.fPathZoneMap.size(), 2u);
    map.setParamValue("/A/gain", 1.0f);
    EXPECT_EQ(again, 1.0f);
    EXPECT_EQ(first, 0.25f);
}

TEST(MapUITest, SpacesOnlyMatchTheBareLabel)
{
    float zone = 0.0f;
    InspectedMapUI map;
    map.openVerticalBox("Main Section");
    map.addHorizontalSlider("my gain", &zone, 0, 0, 1, 0);
    map.closeBox();
    ASSERT_EQ(keysOf(map.fPathZoneMap), (std::vector<std::string>{"/Main_Section/my_gain"}));
    ASSERT_EQ(keysOf(map.fLabelZoneMap), (std::vector<std::string>{"my gain"}));

    const struct {
        const char* name;
        bool reaches;
    } cases[] = {
        {"/Main_Section/my_gain", true},   {"my gain", true}, {"/Main Section/my gain", false}, {"my_gain", false},
        {"/Main_Section/my_gain ", false}, {"", false},
    };
    // The value grows with each case and is never 0, so a write that arrives cannot be mistaken
    // for the reset zone or for an earlier case.
    float value = 1.0f;
    for (const auto& c : cases) {
        zone = 0.0f;
        map.setParamValue(c.name, value);
        EXPECT_EQ(zone, c.reaches ? value : 0.0f) << "'" << c.name << "'";
        value += 1.0f;
    }
    // Failed lookups must not leave keys behind, as a lookup through operator[] would.
    EXPECT_EQ(map.fPathZoneMap.size(), 1u);
    EXPECT_EQ(map.fLabelZoneMap.size(), 1u);
}

TEST(MapUITest, UnknownNamesChangeNothing)
{
    InspectedMapUI empty;
    empty.setParamValue("", 1.0f);
    empty.setParamValue("/freq", 1.0f);
    // An unknown name reads as 0, which a caller cannot tell from a control whose value is 0.
    EXPECT_EQ(empty.getParamValue("/freq"), 0.0f);
    EXPECT_TRUE(empty.fPathZoneMap.empty());
    EXPECT_TRUE(empty.fLabelZoneMap.empty());

    float zone = 7.0f;
    InspectedMapUI map;
    map.addNumEntry("x", &zone, 0, 0, 10, 1);
    map.setParamValue("/y", 1.0f);
    // Names are compared with case, so "X" does not find the control "x".
    map.setParamValue("X", 1.0f);
    EXPECT_EQ(zone, 7.0f);
    EXPECT_EQ(map.getParamValue("/y"), 0.0f);
    EXPECT_EQ(map.fPathZoneMap.size(), 1u);
    EXPECT_EQ(map.fLabelZoneMap.size(), 1u);
}

}  // namespace
