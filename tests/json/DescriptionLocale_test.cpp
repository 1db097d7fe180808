// Runs under a real comma-decimal locale: the JSON description is still
// written and read in the C locale, and neither the writer, the reader nor
// a proxy built through them switches the process locale.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dsp/mydsp.h"
#include "dsp/proxy_dsp.h"
#include "support/CommaDecimalLocale.h"
#include "support/RecordingUI.h"
#include "json/JSONUI.h"
#include "json/JSONUIDecoder.h"

namespace {

class DescriptionLocaleTest : public CommaDecimalLocale {};

// Records a slider's numbers as floats, independently of any locale.
struct SliderValues : RecordingUI {
    float init = 0, min = 0, max = 0, step = 0;
    void addHorizontalSlider(const char*, float*, float i, float mn, float mx, float st) override
    {
        init = i;
        min = mn;
        max = mx;
        step = st;
    }
};

TEST_F(DescriptionLocaleTest, WriterPrintsPointDecimals)
{
    JSONUI writer(2, 2);
    float zone = 0.0f;
    writer.addHorizontalSlider("x", &zone, 0.5f, -1.5f, 1.5f, 0.1f);
    const std::string text = writer.JSON(false);
    expectLocaleUnchanged("JSON");
    EXPECT_NE(text.find("\"init\": \"0.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"step\": \"0.1\""), std::string::npos) << text;
    EXPECT_EQ(text.find("0,"), std::string::npos) << text;
}

TEST_F(DescriptionLocaleTest, DecoderReadsPointDecimalsWhateverTheLocale)
{
    JSONUIDecoder decoder("{ \"ui\": [ { \"type\": \"hslider\", \"label\": \"x\", \"address\": \"/x\", "
                          "\"init\": \"0.5\", \"min\": \"-1.5\", \"max\": \"1.5\", \"step\": \"0.1\" } ] }");
    expectLocaleUnchanged("construction");
    ASSERT_EQ(decoder.numInputItems(), 1);
    float* zone = decoder.inputZones();
    EXPECT_EQ(*zone, 0.5f);

    *zone = 0.0f;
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

TEST_F(DescriptionLocaleTest, ProxyOfTheOscillatorKeepsItsValues)
{
    mydsp osc;
    proxy_dsp proxy(&osc);
    expectLocaleUnchanged("proxy construction");
    SliderValues ui;
    proxy.buildUserInterface(&ui);  // the last slider is "volume"
    EXPECT_EQ(ui.init, -24.0f);
    EXPECT_EQ(ui.step, 0.1f);
    std::unique_ptr<dsp> copy(proxy.clone());
    copy->instanceResetUserInterface();
    expectLocaleUnchanged("clone and reset");
}

}  // namespace
