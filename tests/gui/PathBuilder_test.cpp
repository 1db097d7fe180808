/*
 * Checks how a stack of group labels and a control label become a path: a slash goes before each
 * part, and spaces turn into underscores. Groups are pushed as they open and popped as they close,
 * and building a path reads the stack without altering it. The last test repeats the null label
 * case through MapUI and APIUI, whose addresses follow the same rule.
 */
#include "gui/PathBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/APIUI.h"
#include "gui/MapUI.h"

namespace {

// Makes the stack and its push and pop public, so the tests can drive them without a full UI
// receiver.
class StackedPathBuilder : public PathBuilder {
public:
    using PathBuilder::fControlsLevel;
    using PathBuilder::popLabel;
    using PathBuilder::pushLabel;
};

struct PathCase {
    // Listed from the outermost group to the innermost, the order in which they are pushed.
    std::vector<std::string> groups;
    std::string label;
    std::string path;
};

TEST(PathBuilderTest, BuildsPathsFromOpenGroups)
{
    const PathCase cases[] = {
        {{}, "freq", "/freq"},
        {{"Oscillator"}, "freq", "/Oscillator/freq"},
        {{"Polyphonic", "Voices", "Oscillator"}, "volume", "/Polyphonic/Voices/Oscillator/volume"},
        {{"Polyphonic", "Voices"}, "Panic", "/Polyphonic/Voices/Panic"},
        {{"Main Section"}, "my gain", "/Main_Section/my_gain"},
        {{""}, "x", "//x"},
        {{}, "", "/"},
        // Only spaces change: tabs, slashes, quotes and high bytes stay.
        {{"a/b"}, "c\t\"d\"\xC3\xA9", "/a/b/c\t\"d\"\xC3\xA9"},
    };
    for (const PathCase& c : cases) {
        StackedPathBuilder builder;
        for (const std::string& g : c.groups) builder.pushLabel(g.c_str());
        EXPECT_EQ(builder.buildPath(c.label), c.path) << "label '" << c.label << "'";
    }
}

TEST(PathBuilderTest, StackKeepsSpacesAndBuildPathChangesNothing)
{
    StackedPathBuilder builder;
    builder.pushLabel("Main Section");
    EXPECT_EQ(builder.buildPath("a b"), "/Main_Section/a_b");
    EXPECT_EQ(builder.buildPath("a b"), "/Main_Section/a_b");
    ASSERT_EQ(builder.fControlsLevel.size(), 1u);
    // The underscore replacement happens while a path is built, so the stored label still has its
    // space.
    EXPECT_EQ(builder.fControlsLevel[0], "Main Section");
}

TEST(PathBuilderTest, CloseRemovesOnlyTheInnermostGroup)
{
    StackedPathBuilder builder;
    builder.pushLabel("outer");
    builder.pushLabel("inner");
    EXPECT_EQ(builder.buildPath("x"), "/outer/inner/x");
    builder.popLabel();
    EXPECT_EQ(builder.buildPath("y"), "/outer/y");
    builder.popLabel();
    EXPECT_EQ(builder.buildPath("z"), "/z");
    builder.popLabel();  // unbalanced close: the stack stays empty
    EXPECT_TRUE(builder.fControlsLevel.empty());
    EXPECT_EQ(builder.buildPath("z"), "/z");
}

// The label stack takes a null group label as the empty one, so every
// receiver that builds paths gets "//x" for a control x inside it (the
// others elsewhere: GroupUI, JSONUI).
TEST(PathBuilderTest, NullGroupLabelIsTheEmptyLabelInEveryReceiver)
{
    using Open = void (UI::*)(const char*);
    for (Open open : {&UI::openTabBox, &UI::openHorizontalBox, &UI::openVerticalBox}) {
        float zone = 0.0f;
        MapUI map;
        (map.*open)(nullptr);
        map.addButton("x", &zone);
        map.closeBox();
        // The empty group contributes one slash and the control another, which gives "//x".
        map.setParamValue("//x", 1.0f);
        EXPECT_EQ(zone, 1.0f);

        APIUI registry;
        (registry.*open)(nullptr);
        registry.addButton("x", &zone);
        registry.closeBox();
        // Added after the close, y shows that a null label takes up a real stack level: closeBox
        // removes it and the path is "/y" again.
        registry.addButton("y", &zone);
        EXPECT_STREQ(registry.getParamAddress(0), "//x");
        EXPECT_STREQ(registry.getParamAddress(1), "/y");
    }
}

}  // namespace
