// Runs under a real comma-decimal locale: every number text must still be
// read and written in the C locale, and the helpers must never switch the
// process locale.
#include "gui/CLocaleNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/CommaDecimalLocale.h"
#include "support/FloatBits.h"

namespace {

// Checks number formatting and parsing against tables of text and expected results, under the
// fixture inherited from CommaDecimalLocale. The parse functions turn a whole text into a value
// and ignore what follows the number, while the scan functions also report where they stopped and
// can refuse a text. Tables that end in a call to expectLocaleUnchanged run first, so that the
// check covers the calls made before it.
class CLocaleNumbersTest : public CommaDecimalLocale {};

TEST_F(CLocaleNumbersTest, FormatsWithAPoint)
{
    // Six significant digits are kept, as with %g: 0.1f widens to about 0.1000000015 yet prints as
    // 0.1, and 1234567 rounds to 1.23457e+06. The exponent form starts at 1e6, so 1000 stays
    // plain.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},   {-24.5, "-24.5"},         {1000.0, "1000"}, {1e6, "1e+06"},
        {1e-5, "1e-05"}, {1234567, "1.23457e+06"}, {-0.0, "-0"},     {2.5e-300, "2.5e-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(CLocaleNumbers::formatReal(c.value), c.text) << c.value;
    expectLocaleUnchanged("formatReal");
}

TEST_F(CLocaleNumbersTest, ParsesRealsLikeStrtodInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    // An exponent without digits is dropped, so "1e+" reads as 1. Range is judged on the whole
    // number, not on the exponent alone: "0.001e310" is 1e307 and fits, while thirty digits with
    // e-400 come to about 1e-371 and read as 0.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0.5", 0.5},
        {" \t\n\v\f\r0.5", 0.5},
        {"+1.5", 1.5},
        {"-2", -2.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {".25", 0.25},
        {"7.", 7.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2x", 2.0},
        {"0,5", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"+-1", 0.0},
        {"--1", 0.0},
        {"-abc", 0.0},
        {"-.", 0.0},
        {" -x1", 0.0},
        {"-0", -0.0},
        {"-0.0e5", -0.0},
        {"-0x", -0.0},
        {"-0x.", -0.0},
        {"-1e-400", -0.0},
        {"\xa0"
         "1",
         0.0},
        {"0x10", 16.0},
        {"0X1p-1", 0.5},
        {"0x.8", 0.5},
        {"-0x2", -2.0},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"0x-1", 0.0},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0.0000001e-400", 0.0},
        {"123456789012345678901234567890e-400", 0.0},
        {"0.001e310", 1e307},
    };
    // Bits, not values: -0 and +0 compare equal, and a text with no number
    // in it must read as +0 whatever sign comes first, as with strtod.
    for (const auto& c : cases) EXPECT_EQ(bitsOf(CLocaleNumbers::parseReal(c.text)), bitsOf(c.value)) << c.text;
    // NaN has many bit patterns and equals nothing, itself included, so it can't go in the table
    // above.
    EXPECT_TRUE(std::isnan(CLocaleNumbers::parseReal("nan")));
    EXPECT_TRUE(std::isnan(CLocaleNumbers::parseReal(" NAN(123)")));
    // Range can be left without an exponent too: 400 nines exceed the largest double, about
    // 1.8e308, and the fraction below is 1e-401, under the smallest subnormal.
    std::string huge(400, '9');
    EXPECT_EQ(CLocaleNumbers::parseReal(huge), inf);
    EXPECT_EQ(CLocaleNumbers::parseReal("0." + std::string(400, '0') + "1"), 0.0);
    expectLocaleUnchanged("parseReal");
}

TEST_F(CLocaleNumbersTest, ParsesIntegersLikeAtoiAndSaturates)
{
    // A sign counts only with a digit right after it, so "- 1" gives 0. The twenty nines overflow
    // even 64 bits and must still clamp to INT_MAX.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+3", 3},
        {"\v12", 12},
        {"", 0},
        {"x1", 0},
        {"- 1", 0},
        {"2.9", 2},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(CLocaleNumbers::parseInt(c.text), c.value) << c.text;
}

// Where a scan stops, -1 when it reads nothing (the value is then left alone).
template <typename Number>
int scanned(const char* (*scan)(const char*, const char*, Number&), const std::string& text, Number& value)
{
    // The returned pointer points into text, so it is turned into an offset here, while the string
    // still exists.
    const char* end = scan(text.data(), text.data() + text.size(), value);
    return end ? static_cast<int>(end - text.data()) : -1;
}

TEST_F(CLocaleNumbersTest, ScansOneNumberAndStopsAfterIt)
{
    // Out-of-range digits are consumed to the end and the value clamps: "4294967296" is 2^32,
    // which would wrap to 0 in 32 bits, but gives INT_MAX with end 10.
    const struct {
        const char* text;
        int end;
        int value;
    } integers[] = {
        {" -12 3", 4, -12}, {"+0x", 2, 0},
        {"7-1", 1, 7},      {"", -1, 99},
        {"- 1", -1, 99},    {" x", -1, 99},
        {"+", -1, 99},      {"4294967296", 10, INT_MAX},
        {"2.5", 1, 2},      {"-2147483649", 11, INT_MIN},
    };
    for (const auto& c : integers) {
        // 99 is set afresh for each case, so a failed scan that wrote to the value would show.
        int value = 99;
        EXPECT_EQ(scanned(&CLocaleNumbers::scanInt, c.text, value), c.end) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    // Stricter than parseReal: "0x10" stops after the 0, and "inf", "nan" and out-of-range numbers
    // are refused instead of becoming infinity, NaN or 0. In "2e-1-3" the first minus belongs to
    // the exponent and the second ends the scan at 4.
    const struct {
        const char* text;
        int end;
        double value;
    } decimals[] = {
        {" -1.5 2", 5, -1.5}, {".5", 2, 0.5},  {"7.", 2, 7.0},      {"1e3x", 3, 1000.0},
        {"1e", 1, 1.0},       {"1E+", 1, 1.0}, {"2e-1-3", 4, 0.2},  {"0x10", 1, 0.0},
        {"0,5", 1, 0.0},      {".", -1, 99.0}, {"inf", -1, 99.0},   {"nan", -1, 99.0},
        {"-.e1", -1, 99.0},   {"", -1, 99.0},  {"1e999", -1, 99.0}, {"1e-999", -1, 99.0},
    };
    for (const auto& c : decimals) {
        double value = 99.0;
        EXPECT_EQ(scanned(&CLocaleNumbers::scanDecimal, c.text, value), c.end) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    expectLocaleUnchanged("scanInt and scanDecimal");
}

}  // namespace
