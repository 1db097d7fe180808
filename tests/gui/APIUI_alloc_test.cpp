// The operations a host calls per block must not touch the heap, and
// destruction must give back every block the registry took.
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

TEST(APIUITest, DestructionDeletesEveryConverterControlAndReaderOnce)
{
    // Every kind of owned object, several of some. Every block allocated
    // while the registry lives must be freed exactly once by the end: a
    // leak shows as fewer releases than allocations, a double delete as
    // more (where the C library does not stop the process first).
    float zones[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const allocation_counter::Scope heap;
    long allocationsWhileAlive = 0;
    {
        APIUI ui;
        const char* scales[] = {"lin", "log", "exp"};
        for (int axis = 0; axis < 3; ++axis) {
            ui.declare(nullptr, "scale", scales[axis]);
            ui.declare(nullptr, "acc", (std::to_string(axis) + " 0 -1 0 1").c_str());
            ui.addHorizontalSlider("acc", &zones[axis], 0.5f, 0, 1, 0);
            ui.declare(nullptr, "gyr", (std::to_string(axis) + " 3 -1 0 1").c_str());
            ui.addHorizontalSlider("gyr", &zones[3 + axis], 0.5f, 0, 1, 0);
        }
        ui.declare(nullptr, "acc", "0 2 -1 0 1");
        ui.declare(nullptr, "screencolor", "white");
        ui.addHorizontalSlider("white", &zones[6], 0.5f, 0, 1, 0);
        ui.addButton("plain", &zones[7]);
        ASSERT_EQ(ui.getParamsCount(), 8);
        ASSERT_NE(ui.getScreenColor(), -1);
        allocationsWhileAlive = heap.allocations();
    }
    EXPECT_GT(allocationsWhileAlive, 8 + 7 + 3);  // converters, sensor controls and readers at least
    EXPECT_EQ(heap.allocations(), allocationsWhileAlive);
    EXPECT_EQ(heap.releasedBlocks(), heap.allocations());
    // Zones belong to the DSP: destruction leaves them as they were.
    const float expected[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(zones[i], expected[i]);
}

}  // namespace
