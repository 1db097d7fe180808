// The operations a host calls per block must not touch the heap.
#include "gui/APIUI.h"

#include <gtest/gtest.h>

#include <string>

#include "support/AllocationCounter.h"

namespace {

TEST(APIUITest, AllocationCounterSeesAllocations)
{
    const allocation_counter::Scope heap;
    std::string text(100, 'x');
    EXPECT_EQ(text.size(), 100u);
    EXPECT_GE(heap.allocations(), 1);
    EXPECT_GE(heap.allocatedBytes(), 100);
}

TEST(APIUITest, PerBlockOperationsAllocateNothing)
{
    float zones[4] = {};
    APIUI ui;
    ui.openVerticalBox("Main Section");
    ui.declare(nullptr, "acc", "0 0 -10 0 10");
    ui.declare(nullptr, "screencolor", "white");
    ui.addHorizontalSlider("first gain", &zones[0], 0.5f, 0, 1, 0);
    ui.declare(nullptr, "gyr", "1 2 -10 0 10");
    ui.declare(nullptr, "scale", "log");
    ui.declare(nullptr, "unit", "Hz");
    ui.addHorizontalSlider("a rather long label that no small string holds", &zones[1], 1, 1, 100, 0);
    ui.declare(nullptr, "scale", "exp");
    ui.addVerticalSlider("exp", &zones[2], 0, 0, 1, 0);
    ui.addButton("go", &zones[3]);
    ui.closeBox();

    double sum = 0;
    const allocation_counter::Scope heap;
    for (int i = -1; i <= ui.getParamsCount(); ++i) {
        ui.setParamValue(i, 0.5f);
        sum += ui.getParamValue(i);
        ui.setParamRatio(i, 0.25);
        sum += ui.getParamRatio(i);
        sum += ui.getParamMin(i) + ui.getParamMax(i) + ui.getParamInit(i) + ui.getParamStep(i);
        sum += ui.getParamZone(i) != nullptr;
        sum += ui.getParamAddress(i)[0] + ui.getParamLabel(i)[0] + ui.getMetadata(i, "unit")[0];
    }
    for (int axis = -1; axis <= 3; ++axis) {
        ui.propagateAcc(axis, 3.5);
        ui.propagateGyr(axis, -3.5);
    }
    sum += ui.getScreenColor();
    sum += ui.getParamIndex("/Main_Section/a_rather_long_label_that_no_small_string_holds");
    sum += ui.getParamIndex("a rather long label that no small string holds");
    sum += ui.getParamIndex("an unknown name long enough to need the heap if copied");

    EXPECT_EQ(heap.allocations(), 0);
    EXPECT_NE(sum, 0.0);  // keeps the calls from being optimised away
}

}  // namespace
