// The number helpers as built where floating-point <charconv> is missing
// (Android's bionic, whose C library has only the "C" locale): here they run
// on glibc in the C locale, which behaves as bionic always does.
#include "gui/CLocaleNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "support/FloatBits.h"

namespace {

TEST(CLocaleNumbersTest, WithoutFloatCharconvFormatsAndParsesTheSame)
{
    EXPECT_EQ(CLocaleNumbers::formatReal(0.1f), "0.1");
    EXPECT_EQ(CLocaleNumbers::formatReal(1e6), "1e+06");
    EXPECT_EQ(CLocaleNumbers::formatReal(1234567), "1.23457e+06");
    EXPECT_EQ(CLocaleNumbers::formatReal(-24), "-24");

    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double value;
    } cases[] = {{"0.5", 0.5},   {" +1.5", 1.5},  {"2x", 2.0},  {"-0x2", -2.0}, {"0X1p-1", 0.5},
                 {"1e400", inf}, {"1e-400", 0.0}, {"0,5", 0.0}, {"", 0.0},      {"inf", inf}};
    for (const auto& c : cases) EXPECT_EQ(CLocaleNumbers::parseReal(c.text), c.value) << c.text;
    // The process runs in the C locale here, so strtod itself is the
    // reference, to the bit: the sign of a zero included.
    for (const char* text : {"-", "-abc", "--1", "+-1", "-.", "-0", "-0x", "-0x.", "-0xg", "-1e-400", "-0e9", "-inf"}) {
        EXPECT_EQ(bitsOf(CLocaleNumbers::parseReal(text)), bitsOf(std::strtod(text, nullptr))) << text;
    }

    double value = 0.0;
    const char* literal = "12.5e-1";
    EXPECT_TRUE(CLocaleNumbers::decimalToDouble(literal, literal + std::strlen(literal), value));
    EXPECT_EQ(value, 1.25);
    const char* partial = "1.5x";
    EXPECT_FALSE(CLocaleNumbers::decimalToDouble(partial, partial + 4, value));
    const char* huge = "1e999";
    EXPECT_FALSE(CLocaleNumbers::decimalToDouble(huge, huge + 5, value));

    // strtod alone would read these as hexadecimal and as an infinity.
    const char* hex = "0x10";
    EXPECT_EQ(CLocaleNumbers::scanDecimal(hex, hex + 4, value), hex + 1);
    EXPECT_EQ(value, 0.0);
    const char* infinity = "inf";
    EXPECT_EQ(CLocaleNumbers::scanDecimal(infinity, infinity + 3, value), nullptr);
}

}  // namespace
