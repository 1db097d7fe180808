/*
 * Checks the objects that tie a float zone to a sensor reading or to a color. A ZoneControl has no
 * curve and ignores updates, while a CurveZoneControl passes a reading through its current curve
 * and stores the result in the zone as a float. Choosing a mapping also chooses the current curve,
 * so later updates depend on the last setMappingValues call. ZoneReader goes the other way and
 * turns the zone's present value into a component from 0 to 255.
 */
#include "gui/ZoneControl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lies outside the output range of the mappings used here, 0 to 2 at the widest, so finding it in
// a zone proves that nothing was written.
constexpr float kUntouched = -123.0f;

TEST(ZoneControlTest, BaseControlHasNoCurveAndLeavesEverythingAlone)
{
    float zone = kUntouched;
    ZoneControl control(&zone);
    control.update(5);
    control.setMappingValues(1, -1, 0, 1, 0, 0.5, 1);
    control.setActive(true);
    // Distinct start values show that a control without a curve leaves the caller's variables as
    // they were.
    double a1 = 7, a2 = 8, a3 = 9;
    control.getMappingValues(a1, a2, a3);
    EXPECT_EQ(zone, kUntouched);
    EXPECT_EQ(a1, 7);
    EXPECT_EQ(a3, 9);
    EXPECT_FALSE(control.getActive());
    EXPECT_EQ(control.getCurve(), -1);
    EXPECT_EQ(control.getZone(), &zone);
}

TEST(CurveZoneControlTest, UpdateWritesThroughTheCurrentCurveRoundedToFloat)
{
    struct Case {
        int curve;
        double reading;
        double expected;
    };
    // Sensor -10, 0, 10 onto zone 0, 0.5, 1.
    const Case cases[] = {
        {0, -5, 0.25}, {0, 20, 1}, {1, -5, 0.75}, {1, 10, 0}, {2, -5, 0.5}, {2, 0, 1}, {3, -5, 0.5}, {3, 0, 0},
    };
    // Reading -5 is halfway between -10 and 0, so curve 0 gives 0.25, curve 1 gives 0.75, and
    // curves 2 and 3 give 0.5. Reading 20 is clamped to 10, where curve 0 ends at 1.
    for (const Case& c : cases) {
        float zone = kUntouched;
        CurveZoneControl control(&zone, c.curve, -10, 0, 10, 0, 0.5, 1);
        EXPECT_EQ(control.getCurve(), c.curve);
        control.update(c.reading);
        EXPECT_FLOAT_EQ(zone, static_cast<float>(c.expected)) << "curve " << c.curve << " at " << c.reading;
    }

    // A result that no float holds is rounded to the nearest one.
    float zone = 0;
    CurveZoneControl control(&zone, 0, -10, 0, 10, 0, 0.5, 1);
    const double reading = 1.0 / 3.0;
    const double exact = AccUpConverter(-10, 0, 10, 0, 0.5, 1).ui2orvik(reading);
    // Guards the test itself: if the exact result fitted a float, the comparison below would not
    // show any rounding.
    ASSERT_NE(static_cast<double>(static_cast<float>(exact)), exact);
    control.update(reading);
    EXPECT_EQ(zone, static_cast<float>(exact));
}

TEST(CurveZoneControlTest, InactiveCurvesLeaveTheZoneAndGetActiveStaysFalse)
{
    float zone = kUntouched;
    CurveZoneControl control(&zone, 0, -10, 0, 10, 0, 0.5, 1);
    EXPECT_FALSE(control.getActive());

    control.setActive(false);
    EXPECT_FALSE(control.getActive());
    // One setActive(false) call has to reach all four curves. The loop makes each of them current
    // in turn and expects none to write.
    for (int curve = 0; curve < 4; ++curve) {
        // Rebuilding a curve does not switch it back on.
        control.setMappingValues(curve, -10, 0, 10, 0, 0.5, 1);
        control.update(-5);
        EXPECT_EQ(zone, kUntouched) << "curve " << curve;
    }

    control.setActive(true);
    EXPECT_FALSE(control.getActive());
    control.update(-5);  // current curve is 3 now
    // Curve 3 falls from 1 at -10 to 0 at 0, so -5 gives 0.5.
    EXPECT_FLOAT_EQ(zone, 0.5f);
}

TEST(CurveZoneControlTest, SetMappingValuesRebuildsOneCurveAndMakesItCurrent)
{
    float zone = kUntouched;
    CurveZoneControl control(&zone, 0, -10, 0, 10, 0, 0.5, 1);
    double a1 = 0, a2 = 0, a3 = 0;
    control.getMappingValues(a1, a2, a3);
    EXPECT_EQ(a1, -10);
    EXPECT_EQ(a2, 0);
    EXPECT_EQ(a3, 10);

    // Curve 2 over -4, 1, 6 onto 0 … 2: the peak moves to the reading 1.
    control.setMappingValues(2, -4, 1, 6, 0, 1, 2);
    EXPECT_EQ(control.getCurve(), 2);
    control.getMappingValues(a1, a2, a3);
    EXPECT_EQ(a1, -4);
    EXPECT_EQ(a2, 1);
    EXPECT_EQ(a3, 6);
    control.update(1);
    EXPECT_FLOAT_EQ(zone, 2.0f);
    // -1.5 is halfway between -4 and 1, so the rising side gives half of the peak value 2.
    control.update(-1.5);
    EXPECT_FLOAT_EQ(zone, 1.0f);
}

TEST(ZoneReaderTest, StretchesTheZoneRangeOverAColorComponent)
{
    struct Case {
        float low, high, value;
        double expected;
    };
    const Case cases[] = {
        {-1, 1, 0, 127.5},    {-1, 1, 2, 255},    {-1, 1, -3, 0},    {-1, 1, 1, 255},
        {0, 1, 0.25f, 63.75}, {1, -1, 1, 0},      {1, -1, -1, 255},   // reversed range
        {3, 3, 3, 127.5},     {3, 3, -50, 127.5}, {3, 3, 50, 127.5},  // empty range
    };
    // The result is 255 * (value - low) / (high - low), limited to 0 … 255. For 0.25 in 0 … 1 that
    // is 63.75. Equal bounds leave nothing to divide by, and the middle, 127.5, is expected for
    // any value.
    for (const Case& c : cases) {
        float zone = c.value;
        const ZoneReader reader(&zone, c.low, c.high);
        EXPECT_DOUBLE_EQ(reader.getColorComponent(), c.expected) << c.low << " … " << c.high << " at " << c.value;
    }

    // The reader follows the zone; it keeps no copy of the value.
    float zone = -1;
    const ZoneReader reader(&zone, -1, 1);
    EXPECT_DOUBLE_EQ(reader.getColorComponent(), 0);
    zone = 1;
    EXPECT_DOUBLE_EQ(reader.getColorComponent(), 255);
}

}  // namespace
