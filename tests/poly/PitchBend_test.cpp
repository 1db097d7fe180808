// The wheel's power of two against the C library's long double one (a
// reference with more precision than the double it is held to), and its
// order: a larger exponent, or a wheel further up, never gives less.
#include "poly/PitchBend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double relativeError(double value, long double reference)
{
    return static_cast<double>(std::fabs((static_cast<long double>(value) - reference) / reference));
}

TEST(PitchBendTest, PowerOfTwoIsWithinAUnitInTheLastPlaceAcrossItsRange)
{
    double worst = 0.0, worstAt = 0.0;
    // Steps of 1/4096 with an odd offset, so that both whole numbers and
    // the points between them are met.
    for (long i = -8L * 4096; i < 8L * 4096; ++i) {
        for (const double offset : {0.0, 1.0 / 3.0 / 4096.0, 0.9999 / 4096.0}) {
            const double x = static_cast<double>(i) / 4096.0 + offset;
            const double error = relativeError(pitch_bend::exp2(x), exp2l(static_cast<long double>(x)));
            if (error > worst) {
                worst = error;
                worstAt = x;
            }
        }
    }
    // One unit in the last place is 2^-52 of a number in [1, 2).
    EXPECT_LT(worst, 0x1p-52) << "at " << worstAt;
}

TEST(PitchBendTest, PowerOfTwoIsExactAtWholeNumbersAndHeldToItsRange)
{
    for (int k = -8; k <= 8; ++k) EXPECT_EQ(pitch_bend::exp2(k), std::ldexp(1.0, k)) << k;
    EXPECT_EQ(pitch_bend::exp2(9.5), 256.0);
    EXPECT_EQ(pitch_bend::exp2(-1e300), 1.0 / 256.0);
}

// Where the series is joined to the next power of two (whole numbers)
// and half way between, every one of the neighbouring doubles on both
// sides: no step down.
TEST(PitchBendTest, PowerOfTwoNeverDecreases)
{
    for (int half = -15; half <= 15; ++half) {
        double x = half * 0.5;
        for (int j = 0; j < 3000; ++j) x = std::nextafter(x, -16.0);
        double previous = pitch_bend::exp2(x);
        for (int j = 0; j < 6000; ++j) {
            x = std::nextafter(x, 16.0);
            const double value = pitch_bend::exp2(x);
            ASSERT_GE(value, previous) << "at " << x;
            previous = value;
        }
    }
}

TEST(PitchBendTest, RatioFollowsTheWheelAndTheRange)
{
    struct Case {
        int wheel;
        float semitones;
        long double expected;
        bool exact;  // a power of two, which the ratio must be to the bit
    };
    const Case cases[] = {
        {8192, 12.0f, 1.0L, true},  // centre
        {0, 0.0f, 1.0L, true},      // no range
        {0, 12.0f, 0.5L, true},     // an octave down
        {0, 24.0f, 0.25L, true},
        {-100, 12.0f, 0.5L, true},                        // below the lowest
        {16383, 12.0f, exp2l(8191.0L / 8192.0L), false},  // the top is a step short of the octave
        {20000, 12.0f, exp2l(8191.0L / 8192.0L), false},  // beyond the top
        {12288, 2.0f, exp2l(1.0L / 12.0L), false},        // half way up a whole tone
        {4096, 2.0f, exp2l(-1.0L / 12.0L), false},
        {16383, 96.0f, exp2l(8.0L * 8191.0L / 8192.0L), false},  // the widest
        {1, 0.5f, exp2l(-0.5L / 12.0L * 8191.0L / 8192.0L), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wheel " << c.wheel << ", " << c.semitones << " semitones");
        const double ratio = pitch_bend::ratio(c.wheel, c.semitones);
        if (c.exact) {
            EXPECT_EQ(ratio, static_cast<double>(c.expected));
        } else {
            EXPECT_LT(relativeError(ratio, c.expected), 0x1p-52);
        }
    }
}

// Every step of the wheel bends further, for wide and narrow ranges alike.
TEST(PitchBendTest, RatioIncreasesWithEveryWheelStep)
{
    for (const float semitones : {96.0f, 12.0f, 2.0f, 0.01f}) {
        double previous = pitch_bend::ratio(0, semitones);
        for (int wheel = 1; wheel <= 16383; ++wheel) {
            const double ratio = pitch_bend::ratio(wheel, semitones);
            ASSERT_GT(ratio, previous) << semitones << " semitones, wheel " << wheel;
            previous = ratio;
        }
    }
}

}  // namespace
