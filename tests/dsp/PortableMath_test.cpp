/*
 * Checks the float approximations of exp2, log2 and tan in two ways: a sweep of each working range
 * against the double-precision functions, then exact results at chosen points and for arguments
 * outside those ranges.
 */
#include "dsp/PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Relative error against the double-precision library functions, over a
// dense sweep of each range, and the ends.
TEST(PortableMathTest, AgreesWithTheLibraryToAFewUnitsInTheLastPlace)
{
    struct Case {
        const char* name;
        float (*approximation)(float);
        double (*exact)(double);
        float low, high;
        double tolerance;  // relative
    };
    const Case cases[] = {
        {"exp2", portable_math::exp2, [](double x) { return std::exp2(x); }, -125.0f, 127.0f, 4e-7},
        {"log2", portable_math::log2, [](double x) { return std::log2(x); }, 1e-30f, 1e30f, 4e-7},
        {"tan", portable_math::tan, [](double x) { return std::tan(x); }, 0.0f, 1.45f, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int steps = 200000;
        for (int i = 0; i <= steps; ++i) {
            // Dividing by steps with i <= steps takes t from 0 to 1 inclusive. For log2, each step
            // multiplies x by about 1.0007; linear steps would be 5e24 apart and skip nearly all
            // small arguments.
            const double t = static_cast<double>(i) / steps;
            // log2 is swept geometrically, the others linearly.
            const double x = c.approximation == portable_math::log2
                                 ? std::exp(std::log(c.low) + t * (std::log(c.high) - std::log(c.low)))
                                 : c.low + t * (c.high - c.low);
            const float xf = static_cast<float>(x);
            // The reference takes the rounded xf, not x, so rounding the argument to float does
            // not count as the approximation's error.
            const double exact = c.exact(xf);
            const double error = std::fabs(c.approximation(xf) - exact);
            // Near log2's zero the error is absolute.
            ASSERT_LE(error, c.tolerance * std::max(std::fabs(exact), 1.0)) << xf;
        }
    }
}

TEST(PortableMathTest, OutOfRangeArgumentsAreClampedNeverNaN)
{
    // NaN compares unequal to everything, so each EXPECT_EQ on a NaN argument also proves that the
    // result is a number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(portable_math::exp2(0.0f), 1.0f);
    EXPECT_EQ(portable_math::exp2(-1000.0f), portable_math::exp2(-125.0f));
    EXPECT_EQ(portable_math::exp2(nan), portable_math::exp2(-125.0f));
    EXPECT_EQ(portable_math::exp2(infinity), portable_math::exp2(127.0f));
    // 2^-125 is twice the smallest normal float, 2^-126, so the lower clamp keeps the result out
    // of the subnormals.
    EXPECT_TRUE(std::isnormal(portable_math::exp2(-125.0f)));
    EXPECT_EQ(portable_math::log2(1.0f), 0.0f);
    EXPECT_EQ(portable_math::log2(8.0f), 3.0f);
    EXPECT_EQ(portable_math::log2(0.0f), -126.0f);
    EXPECT_EQ(portable_math::log2(nan), -126.0f);
    EXPECT_TRUE(std::isfinite(portable_math::log2(infinity)));
    EXPECT_EQ(portable_math::tan(0.0f), 0.0f);
    EXPECT_EQ(portable_math::tan(nan), 0.0f);
    EXPECT_EQ(portable_math::tan(10.0f), portable_math::tan(1.45f));
}

}  // namespace
