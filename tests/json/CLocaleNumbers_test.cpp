// Runs under a real comma-decimal locale (de_DE.UTF-8, generated into the
// build tree by the test setup and found through LOCPATH): every number
// text of the JSON description must still be read and written in the C
// locale, and the library must never switch the process locale.
#include "json/CLocaleNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "dsp/mydsp.h"
#include "dsp/proxy_dsp.h"
#include "support/RecordingUI.h"
#include "json/JSONUI.h"
#include "json/JSONUIDecoder.h"

namespace {

// Each test gets its own fixture, so the locale is set and checked before every body, and TearDown
// puts "C" back for tests that run later in the same process.
class CLocaleNumbersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails rather than skips: without the comma locale every check
        // below would pass for the wrong reason.
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "de_DE.UTF-8 not found; LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "");
        // A successful setlocale does not yet prove a comma, so the table and the real printf
        // output are both checked. A fatal failure here keeps the test body from running.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 0.5);
        ASSERT_STREQ(printed, "0,5");
        // A null argument only queries. The name is copied because later setlocale calls may
        // overwrite the returned buffer.
        fLocale = std::setlocale(LC_ALL, nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    // The process locale is the one SetUp chose.
    void expectLocaleUnchanged(const char* after)
    {
        EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), fLocale) << "after " << after;
        EXPECT_STREQ(std::localeconv()->decimal_point, ",") << "after " << after;
    }

    std::string fLocale;
};

// Records a slider's numbers as floats, independently of any locale.
struct SliderValues : RecordingUI {
    // Each slider overwrites the numbers of the one before, so after a whole interface these hold
    // the last slider's values.
    float init = 0, min = 0, max = 0, step = 0;
    void addHorizontalSlider(const char*, float*, float i, float mn, float mx, float st) override
    {
        init = i;
        min = mn;
        max = mx;
        step = st;
    }
};

TEST_F(CLocaleNumbersTest, FormatsWithAPoint)
{
    // Six significant digits are kept: 1234567 becomes 1.23457e+06, and 0.1f, slightly above 0.1
    // once widened to double, still prints as 0.1. A negative zero keeps its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},   {-24.5, "-24.5"},         {1000.0, "1000"}, {1e6, "1e+06"},
        {1e-5, "1e-05"}, {1234567, "1.23457e+06"}, {-0.0, "-0"},     {2.5e-300, "2.5e-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(CLocaleNumbers::formatReal(c.value), c.text);

    JSONUI writer(2, 2);
    float zone = 0.0f;
    writer.addHorizontalSlider("x", &zone, 0.5f, -1.5f, 1.5f, 0.1f);
    const std::string text = writer.JSON(false);
    expectLocaleUnchanged("JSON");
    EXPECT_NE(text.find("\"init\": \"0.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"step\": \"0.1\""), std::string::npos) << text;
    // A 0.5 printed with the locale's comma would contain "0,".
    EXPECT_EQ(text.find("0,"), std::string::npos) << text;
}

TEST_F(CLocaleNumbersTest, ParsesRealsLikeStrtodInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The longest valid prefix counts: "1e+" gives 1, and "0,5" stops at the comma and gives 0.
    // Hex works too: 0X1p-1 is 1 * 2^-1 = 0.5. The range is judged on the final value, so
    // "0.001e310" is a finite 1e307. The "\xa0" literal is split because a following "1" would be
    // taken into the hex escape.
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
    // The comparison is exact, but -0.0 equals 0.0, so the sign of a zero result goes unnoticed
    // here.
    for (const auto& c : cases) EXPECT_EQ(CLocaleNumbers::parseReal(c.text), c.value) << c.text;
    // NaN is unequal even to itself, so these cases cannot go in the table.
    EXPECT_TRUE(std::isnan(CLocaleNumbers::parseReal("nan")));
    EXPECT_TRUE(std::isnan(CLocaleNumbers::parseReal(" NAN(123)")));
    std::string huge(400, '9');
    EXPECT_EQ(CLocaleNumbers::parseReal(huge), inf);
    EXPECT_EQ(CLocaleNumbers::parseReal("0." + std::string(400, '0') + "1"), 0.0);
    expectLocaleUnchanged("parseReal");
}

TEST_F(CLocaleNumbersTest, ParsesIntegersLikeAtoiAndSaturates)
{
    // Reading stops at the first character that does not fit: "2.9" gives 2, and the space in "-
    // 1" leaves no digits, so 0. Values beyond int end at INT_MAX or INT_MIN instead of wrapping.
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

TEST_F(CLocaleNumbersTest, DecoderReadsPointDecimalsWhateverTheLocale)
{
    JSONUIDecoder decoder("{ \"ui\": [ { \"type\": \"hslider\", \"label\": \"x\", \"address\": \"/x\", "
                          "\"init\": \"0.5\", \"min\": \"-1.5\", \"max\": \"1.5\", \"step\": \"0.1\" } ] }");
    expectLocaleUnchanged("construction");
    ASSERT_EQ(decoder.numInputItems(), 1);
    float* zone = decoder.inputZones();
    EXPECT_EQ(*zone, 0.5f);

    *zone = 0.0f;
    // The zone was cleared just before, so a 0.5 afterwards can only come from the replay writing
    // the init.
    SliderValues ui;
    decoder.buildUserInterface(&ui);
    expectLocaleUnchanged("buildUserInterface");
    EXPECT_EQ(*zone, 0.5f);
    EXPECT_EQ(ui.init, 0.5f);
    EXPECT_EQ(ui.min, -1.5f);
    EXPECT_EQ(ui.max, 1.5f);
    EXPECT_EQ(ui.step, 0.1f);

    *zone = 0.0f;
    decoder.resetUserInterface();
    expectLocaleUnchanged("resetUserInterface");
    EXPECT_EQ(*zone, 0.5f);
}

TEST_F(CLocaleNumbersTest, ProxyOfTheOscillatorKeepsItsValues)
{
    mydsp osc;
    proxy_dsp proxy(&osc);
    expectLocaleUnchanged("proxy construction");
    SliderValues ui;
    proxy.buildUserInterface(&ui);  // the last slider is "volume"
    EXPECT_EQ(ui.init, -24.0f);
    // The step is the telling value: -24 has no decimal point to get wrong, while a "0,1" would be
    // read back as 0.
    EXPECT_EQ(ui.step, 0.1f);
    std::unique_ptr<dsp> copy(proxy.clone());
    copy->instanceResetUserInterface();
    expectLocaleUnchanged("clone and reset");
}

}  // namespace
