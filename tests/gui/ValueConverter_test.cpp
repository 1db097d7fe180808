#include "gui/ValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kTolerance = 1e-12;

TEST(SegmentTest, ClampsOnOrderedBoundsAndHandlesEqualPoints)
{
    struct Case {
        double a, b, y1, y2, x, expected;
    };
    const Case cases[] = {
        {0, 10, 0, 100, 2.5, 25},    {0, 10, 0, 100, -1, 0},  // below: clamped to the low bound
        {0, 10, 0, 100, 11, 100},                             // above: clamped to the high bound
        {10, 0, 0, 100, 2.5, 75},                             // reversed points: bounds still 0 … 10
        {10, 0, 0, 100, -5, 100},    {10, 0, 0, 100, 20, 0},
        {3, 3, 0, 255, -1e9, 127.5},  // equal points: the mean everywhere
        {3, 3, 0, 255, 3, 127.5},    {3, 3, 0, 255, 1e9, 127.5},
    };
    for (const Case& c : cases) {
        const Segment s(c.a, c.b, c.y1, c.y2);
        EXPECT_NEAR(s(c.x), c.expected, kTolerance) << "Segment(" << c.a << ", " << c.b << ") at " << c.x;
        EXPECT_EQ(s.lowBound(), std::min(c.a, c.b));
        EXPECT_EQ(s.highBound(), std::max(c.a, c.b));
    }
}

TEST(SegmentPairTest, BreakpointGoesToSecondSegmentAndPointsComeFromIt)
{
    // Up to 10 at the breakpoint 0, back down to 0 at 10.
    const SegmentPair peak(-10, 0, 10, 0, 10, 0);
    EXPECT_NEAR(peak(-5), 5, kTolerance);
    EXPECT_NEAR(peak(0), 10, kTolerance);
    EXPECT_NEAR(peak(5), 5, kTolerance);
    EXPECT_NEAR(peak(-20), 0, kTolerance);  // clamped by the first segment
    EXPECT_NEAR(peak(20), 0, kTolerance);   // clamped by the second

    // With a1 = a2 the first segment is degenerate: it yields the mean of
    // its outputs below the breakpoint, while the breakpoint itself already
    // belongs to the second segment.
    const SegmentPair step(0, 0, 10, 0, 0.5, 1);
    EXPECT_NEAR(step(-1), 0.25, kTolerance);
    EXPECT_NEAR(step(0), 0.5, kTolerance);

    // The middle point is the second segment's low bound: a pair built
    // with its points out of order shows it.
    double a = 0, b = 0, c = 0;
    SegmentPair(5, 1, 3, 0, 0, 0).getInputPoints(a, b, c);
    EXPECT_EQ(a, 1);  // first segment: min(5, 1)
    EXPECT_EQ(b, 1);  // second segment: min(1, 3)
    EXPECT_EQ(c, 3);
}

struct ConverterCase {
    std::string name;
    std::function<std::unique_ptr<ValueConverter>()> make;
    std::vector<std::pair<double, double>> toZone;  // ui2orvik: input → expected
    std::vector<std::pair<double, double>> toUI;    // orvik2ui: input → expected
};

void checkConverter(const ConverterCase& c)
{
    std::unique_ptr<ValueConverter> converter = c.make();
    for (const auto& [in, out] : c.toZone) {
        EXPECT_NEAR(converter->ui2orvik(in), out, kTolerance) << c.name << " ui2orvik(" << in << ")";
    }
    for (const auto& [in, out] : c.toUI) {
        EXPECT_NEAR(converter->orvik2ui(in), out, kTolerance) << c.name << " orvik2ui(" << in << ")";
    }
}

template <class Converter>
std::function<std::unique_ptr<ValueConverter>()> over(double low, double high)
{
    return [=] { return std::make_unique<Converter>(0.0, 1.0, low, high); };
}

TEST(LinearValueConverterTest, MapsClampsAndHandlesReversedAndEmptyRanges)
{
    const ConverterCase cases[] = {
        {"0..100",
         over<LinearValueConverter>(0, 100),
         {{0, 0}, {0.25, 25}, {1, 100}, {2, 100}, {-1, 0}, {3, 100}},
         {{50, 0.5}, {-5, 0}, {200, 1}}},
        {"reversed 10..0",
         over<LinearValueConverter>(10, 0),
         {{0, 10}, {1, 0}, {0.25, 7.5}},
         {{2.5, 0.75}, {10, 0}, {0, 1}, {-3, 1}, {12, 0}}},
        {"empty 5..5",
         over<LinearValueConverter>(5, 5),
         {{0, 5}, {0.5, 5}, {1, 5}, {-1, 5}},
         {{5, 0.5}, {-100, 0.5}, {100, 0.5}}},
    };
    for (const ConverterCase& c : cases) checkConverter(c);
}

TEST(LogValueConverterTest, MapsGeometricallyAndFloorsNonPositiveValues)
{
    const double floor = 2.2250738585072014e-308;
    EXPECT_EQ(LogValueConverter::kFloor, floor);

    const ConverterCase cases[] = {
        {"1..100",
         over<LogValueConverter>(1, 100),
         {{0, 1}, {0.5, 10}, {1, 100}, {2, 100}},
         {{10, 0.5}, {1, 0}, {100, 1}, {0, 0}}},
        // A zone low of 0 is raised to the floor: both ends still map, and
        // zero or negative zone values read as the low end.
        {"0..1", over<LogValueConverter>(0, 1), {{1, 1}}, {{0, 0}, {-4, 0}, {1, 1}}},
        {"empty 5..5", over<LogValueConverter>(5, 5), {{0, 5}, {1, 5}}, {{5, 0.5}, {1, 0.5}}},
        // Both bounds floored to the same value: degenerate like an empty range.
        {"non-positive -10..-1", over<LogValueConverter>(-10, -1), {}, {{-5, 0.5}, {3, 0.5}}},
    };
    for (const ConverterCase& c : cases) checkConverter(c);

    // exp(ln(floor)) comes back as the floor to within a rounding or two.
    LogValueConverter fromZero(0, 1, 0, 1);
    EXPECT_NEAR(fromZero.ui2orvik(0) / floor, 1.0, 1e-12);
    EXPECT_NEAR(fromZero.ui2orvik(0.5), std::sqrt(floor), std::sqrt(floor) * 1e-9);
}

TEST(ExpValueConverterTest, MapsThroughExponentialOverTheZoneRange)
{
    const double e = std::exp(1.0);
    const ConverterCase cases[] = {
        {"0..1",
         over<ExpValueConverter>(0, 1),
         {{0, 0}, {0.5, std::log(1 + 0.5 * (e - 1))}, {1, 1}, {-1, 0}, {3, 1}},
         {{std::log(1 + 0.5 * (e - 1)), 0.5}, {0, 0}, {1, 1}, {-2, 0}, {2, 1}}},
        {"empty 5..5", over<ExpValueConverter>(5, 5), {{0, 5}, {1, 5}}, {{0, 0.5}, {5, 0.5}}},
    };
    for (const ConverterCase& c : cases) checkConverter(c);

    ExpValueConverter unit(0, 1, 0, 1);
    EXPECT_NEAR(unit.ui2orvik(0.5), 0.620115, 1e-6);
}

// The four curves over the sensor points -10, 0, 10 and zone values 0, z2, 1.
struct CurveCase {
    std::string name;
    std::function<std::unique_ptr<UpdatableValueConverter>(double, double, double, double, double, double)> make;
    double z2;
    std::vector<std::pair<double, double>> toZone;
    std::vector<std::pair<double, double>> toSensor;
};

template <class Curve>
auto curve()
{
    return [](double a1, double a2, double a3, double z1, double z2, double z3) {
        return std::unique_ptr<UpdatableValueConverter>(std::make_unique<Curve>(a1, a2, a3, z1, z2, z3));
    };
}

std::vector<CurveCase> curveCases()
{
    return {
        {"AccUp",
         curve<AccUpConverter>(),
         0.5,
         {{-5, 0.25}, {5, 0.75}, {0, 0.5}, {20, 1}, {-20, 0}},
         {{0.25, -5}, {0.75, 5}, {0.5, 0}, {2, 10}, {-1, -10}}},
        // z2 off the middle bends the rising curve at the breakpoint.
        {"AccUp z2=0.2", curve<AccUpConverter>(), 0.2, {{-5, 0.1}, {0, 0.2}, {5, 0.6}}, {{0.1, -5}, {0.6, 5}}},
        {"AccDown",
         curve<AccDownConverter>(),
         0.5,
         {{-10, 1}, {-5, 0.75}, {0, 0.5}, {5, 0.25}, {10, 0}, {-20, 1}, {20, 0}},
         {{0, 10}, {1, -10}, {0.25, 5}, {0.75, -5}}},
        {"AccDown z2=0.2", curve<AccDownConverter>(), 0.2, {{-5, 0.6}, {0, 0.2}, {5, 0.1}}, {{0.6, -5}, {0.1, 5}}},
        // The non-monotone curves ignore z2 and map back along a straight line.
        {"AccUpDown",
         curve<AccUpDownConverter>(),
         0.2,
         {{-5, 0.5}, {0, 1}, {5, 0.5}, {-10, 0}, {10, 0}, {-20, 0}, {20, 0}},
         {{0.5, 0}, {0, -10}, {1, 10}, {2, 10}}},
        {"AccDownUp",
         curve<AccDownUpConverter>(),
         0.2,
         {{-5, 0.5}, {0, 0}, {5, 0.5}, {-10, 1}, {10, 1}, {-20, 1}, {20, 1}},
         {{0.5, 0}, {0, -10}, {1, 10}}},
    };
}

TEST(UpdatableValueConverterTest, CurvesMapReadingsOntoZoneAndBack)
{
    for (const CurveCase& c : curveCases()) {
        std::unique_ptr<UpdatableValueConverter> converter = c.make(-10, 0, 10, 0, c.z2, 1);
        for (const auto& [in, out] : c.toZone) {
            EXPECT_NEAR(converter->ui2orvik(in), out, kTolerance) << c.name << " ui2orvik(" << in << ")";
        }
        for (const auto& [in, out] : c.toSensor) {
            EXPECT_NEAR(converter->orvik2ui(in), out, kTolerance) << c.name << " orvik2ui(" << in << ")";
        }
    }
}

TEST(UpdatableValueConverterTest, MappingValuesActiveFlagAndDegenerateFirstSegment)
{
    for (const CurveCase& c : curveCases()) {
        std::unique_ptr<UpdatableValueConverter> converter = c.make(-10, 0, 10, 0, c.z2, 1);
        double a1 = 0, a2 = 0, a3 = 0;
        converter->getMappingValues(a1, a2, a3);
        EXPECT_EQ(a1, -10) << c.name;
        EXPECT_EQ(a2, 0) << c.name;
        EXPECT_EQ(a3, 10) << c.name;
        EXPECT_TRUE(converter->getActive()) << c.name;

        // Rebuilding the mapping keeps the flag as it was.
        converter->setActive(false);
        converter->setMappingValues(0, 0, 10, 0, 0.5, 1);
        EXPECT_FALSE(converter->getActive()) << c.name;
        converter->getMappingValues(a1, a2, a3);
        EXPECT_EQ(a1, 0) << c.name;
        EXPECT_EQ(a2, 0) << c.name;
        EXPECT_EQ(a3, 10) << c.name;
        // The rebuilt mapping is the one evaluated: 5 now lies in the middle
        // of the second segment.
        const double atFive = converter->ui2orvik(5);
        std::unique_ptr<UpdatableValueConverter> fresh = c.make(0, 0, 10, 0, 0.5, 1);
        EXPECT_NEAR(atFive, fresh->ui2orvik(5), kTolerance) << c.name;
        EXPECT_NEAR(converter->orvik2ui(0.3), fresh->orvik2ui(0.3), kTolerance) << c.name;
    }

    // a1 = a2: every reading below 0 gives the mean of z1 and z2.
    AccUpConverter degenerate(0, 0, 10, 0, 0.5, 1);
    EXPECT_NEAR(degenerate.ui2orvik(-1), 0.25, kTolerance);
    EXPECT_NEAR(degenerate.ui2orvik(-1000), 0.25, kTolerance);
    EXPECT_NEAR(degenerate.ui2orvik(0), 0.5, kTolerance);
    EXPECT_NEAR(degenerate.ui2orvik(10), 1, kTolerance);
}

}  // namespace
