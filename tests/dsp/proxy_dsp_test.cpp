/*
 * Checks that a proxy_dsp, built from another dsp or from a JSON text, presents the same channels,
 * controls and metadata while computing no sound. The tests compare its description, metadata and
 * zone pointers with those of the source, then follow the sample rate through init and clone. A
 * proxy has zones of its own, so what is written there stays with that proxy.
 */
#include "dsp/proxy_dsp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/mydsp.h"
#include "support/DspDescription.h"
#include "support/RecordingUI.h"

namespace {

// A DSP whose metadata comes in no particular key order.
class UnsortedMetaDsp : public mydsp {
public:
    // The oscillator's own keys are already ascending and could not reveal any sorting; these four
    // can.
    void metadata(Meta* m) override
    {
        m->declare("zeta", "1");
        m->declare("name", "unsorted");
        m->declare("alpha", "2");
        m->declare("mid", "3");
    }
};

TEST(ProxyDspTest, StandsForTheOscillator)
{
    mydsp osc;
    osc.init(44100);
    proxy_dsp proxy(&osc);
    EXPECT_EQ(proxy.getNumInputs(), 2);
    EXPECT_EQ(proxy.getNumOutputs(), 2);
    EXPECT_EQ(proxy.getSampleRate(), 44100);

    std::vector<float*> oscZones, proxyZones;
    EXPECT_EQ(descriptionOf(proxy, &proxyZones), descriptionOf(osc, &oscZones));
    ASSERT_EQ(proxyZones.size(), 2u);
    // The descriptions are equal but the addresses differ, so moving a control of the proxy does
    // not move the oscillator's.
    EXPECT_NE(proxyZones[0], oscZones[0]);
    EXPECT_NE(proxyZones[1], oscZones[1]);

    // Already in ascending key order: the oscillator's 19 pairs come out as
    // it declares them, "name", "filename" and "version" included.
    const std::vector<std::string> expected = metadataOf(osc);
    EXPECT_EQ(expected.size(), 19u);
    EXPECT_EQ(metadataOf(proxy), expected);
}

TEST(ProxyDspTest, MetadataComesInAscendingKeyOrder)
{
    UnsortedMetaDsp d;
    proxy_dsp proxy(&d);
    EXPECT_EQ(metadataOf(proxy),
              (std::vector<std::string>{"meta alpha=2", "meta mid=3", "meta name=unsorted", "meta zeta=1"}));
}

TEST(ProxyDspTest, SampleRateOfTheSourceThenOfItsOwnInit)
{
    mydsp prototype;
    std::unique_ptr<dsp> uninitialised(prototype.clone());
    proxy_dsp proxy(uninitialised.get());
    EXPECT_EQ(proxy.getSampleRate(), 0);

    std::unique_ptr<dsp> copy(proxy.clone());
    // A clone carries over the description and the metadata but not the rate: it answers -1 until
    // its own init, not the 0 its original took from the source.
    EXPECT_EQ(copy->getSampleRate(), -1);
    EXPECT_EQ(descriptionOf(*copy), descriptionOf(proxy));
    EXPECT_EQ(metadataOf(*copy), metadataOf(proxy));

    copy->init(48000);
    EXPECT_EQ(copy->getSampleRate(), 48000);
    proxy.instanceConstants(22050);
    EXPECT_EQ(proxy.getSampleRate(), 22050);

    // The channel count is read from a quoted number, and the output count, which the text leaves
    // out, becomes -1.
    proxy_dsp fromText(std::string("{ \"inputs\": \"1\" }"));
    EXPECT_EQ(fromText.getSampleRate(), -1);
    EXPECT_EQ(fromText.getNumInputs(), 1);
    EXPECT_EQ(fromText.getNumOutputs(), -1);
}

TEST(ProxyDspTest, ResetRestoresTheDescribedInitialValues)
{
    mydsp osc;
    proxy_dsp proxy(&osc);
    std::vector<float*> zones;
    descriptionOf(proxy, &zones);
    ASSERT_EQ(zones.size(), 2u);
    // The zones hold their initial values straight after construction, with no init or reset on
    // either object.
    EXPECT_EQ(*zones[0], 1000.0f);
    EXPECT_EQ(*zones[1], -24.0f);

    *zones[0] = 440.0f;
    *zones[1] = -6.0f;
    proxy.instanceResetUserInterface();
    EXPECT_EQ(*zones[0], 1000.0f);
    EXPECT_EQ(*zones[1], -24.0f);

    *zones[1] = -6.0f;
    // init restores the controls as well, so a value set before it is lost.
    proxy.init(96000);
    EXPECT_EQ(*zones[1], -24.0f);

    // A clone's zones are its own.
    std::unique_ptr<dsp> copy(proxy.clone());
    std::vector<float*> copyZones;
    descriptionOf(*copy, &copyZones);
    ASSERT_EQ(copyZones.size(), 2u);
    EXPECT_NE(copyZones[0], zones[0]);
    *copyZones[0] = 1.0f;
    EXPECT_EQ(*zones[0], 1000.0f);
}

TEST(ProxyDspTest, ComputeLeavesTheOutputsUntouched)
{
    mydsp osc;
    osc.init(48000);
    proxy_dsp proxy(&osc);
    proxy.init(48000);
    std::vector<float> in0(64, 1.0f), in1(64, 1.0f), out0(64, -7.0f), out1(64, -7.0f);
    float* inputs[] = {in0.data(), in1.data()};
    float* outputs[] = {out0.data(), out1.data()};
    // Both overloads must leave the -7 in place; writing silence would count as a failure.
    proxy.compute(64, inputs, outputs);
    proxy.compute(0.0, 64, inputs, outputs);
    EXPECT_EQ(out0, std::vector<float>(64, -7.0f));
    EXPECT_EQ(out1, std::vector<float>(64, -7.0f));
    // Null buffers are never touched either.
    proxy.compute(64, nullptr, nullptr);
}

}  // namespace
