// What every DSP must do, whatever it is: one suite run over each class
// the system computes through. It lives with the allocator's tests because
// the allocator is the highest of them; the others come from dsp/.
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dsp/mydsp.h"
#include "dsp/proxy_dsp.h"
#include "poly/mydsp_poly.h"
#include "support/DspDescription.h"
#include "support/RecordingUI.h"
#include "support/StereoBlock.h"

namespace {

// How each class is made for the suite, and how it is made to sound: the
// allocator is silent until notes play, the proxy is silent always.
template <typename T>
struct Kind;

// The primary template is only declared, so a class added to the suite without its own
// specialisation does not compile.
template <>
struct Kind<mydsp> {
    static std::unique_ptr<dsp> make() { return std::make_unique<mydsp>(); }
    static void play(dsp&) {}
};

template <>
struct Kind<decorator_dsp> {
    // The suite keeps no pointer to the inner mydsp, so from here on its lifetime is the
    // decorator's concern.
    static std::unique_ptr<dsp> make() { return std::make_unique<decorator_dsp>(new mydsp()); }
    static void play(dsp&) {}
};

template <>
struct Kind<proxy_dsp> {
    static std::unique_ptr<dsp> make()
    {
        // This local is destroyed when make returns, so all that the suite later asks of the proxy
        // must come from what the constructor took over.
        mydsp source;  // the proxy keeps no link to it
        return std::make_unique<proxy_dsp>(&source);
    }
    static void play(dsp&) {}
};

template <>
struct Kind<mydsp_poly> {
    static std::unique_ptr<dsp> make() { return std::make_unique<mydsp_poly>(new mydsp(), 3, true, true); }
    // The cast relies on the argument being an allocator, which holds for what make returns and
    // for its clones. Two notes on three voices leave one free, so no voice is stolen.
    static void play(dsp& d)
    {
        auto& poly = static_cast<mydsp_poly&>(d);
        poly.setMessagesEnabled(false);
        poly.keyOn(0, 69, 127);
        poly.keyOn(0, 76, 90);
    }
};

// A block whose input differs from frame to frame and channel to channel.
StereoBlock varyingBlock(int frames)
{
    StereoBlock block(frames);
    for (int f = 0; f < frames; ++f) {
        // The first channel falls from 0.5 to -0.499 and the second rises from -0.25 to 0.748, so
        // swapped channels or shifted frames change the output instead of cancelling out.
        block.in0[f] = 0.5f - 0.001f * static_cast<float>(f % 1000);
        block.in1[f] = -0.25f + 0.002f * static_cast<float>(f % 500);
    }
    return block;
}

// Records each input control's zone with the value it starts at.
class ControlDefaults : public RecordingUI {
public:
    // Bargraphs are not recorded: they show values instead of taking them, so they have no initial
    // value to return to.
    std::vector<std::pair<float*, float>> defaults;

    void addButton(const char* label, float* zone) override
    {
        // A button's call carries no initial value; its rest position is 0.
        defaults.emplace_back(zone, 0.0f);
        RecordingUI::addButton(label, zone);
    }
    void addCheckButton(const char* label, float* zone) override
    {
        defaults.emplace_back(zone, 0.0f);
        RecordingUI::addCheckButton(label, zone);
    }
    void addVerticalSlider(const char* l, float* z, float init, float mn, float mx, float st) override
    {
        defaults.emplace_back(z, init);
        RecordingUI::addVerticalSlider(l, z, init, mn, mx, st);
    }
    void addHorizontalSlider(const char* l, float* z, float init, float mn, float mx, float st) override
    {
        defaults.emplace_back(z, init);
        RecordingUI::addHorizontalSlider(l, z, init, mn, mx, st);
    }
    void addNumEntry(const char* l, float* z, float init, float mn, float mx, float st) override
    {
        defaults.emplace_back(z, init);
        RecordingUI::addNumEntry(l, z, init, mn, mx, st);
    }
};

// Checks the describing protocol as the calls come: every group closed,
// never more closes than opens, and every item declaration naming the zone
// of the control that follows it, or no zone before a group.
class ProtocolCheck : public RecordingUI {
public:
    std::vector<std::string> faults;
    int depth = 0;

    void openTabBox(const char* label) override
    {
        open(label);
        RecordingUI::openTabBox(label);
    }
    void openHorizontalBox(const char* label) override
    {
        open(label);
        RecordingUI::openHorizontalBox(label);
    }
    void openVerticalBox(const char* label) override
    {
        open(label);
        RecordingUI::openVerticalBox(label);
    }
    void closeBox() override
    {
        // The count stays negative after a surplus close, so finish reports the imbalance as well.
        if (--depth < 0) faults.push_back("closeBox with no group open");
        RecordingUI::closeBox();
    }
    using RecordingUI::declare;
    // Overriding this overload would hide the inherited ones of the same name, hence the using
    // declaration above it.
    void declare(float* zone, const char* key, const char* value) override
    {
        // The zone cannot be judged yet, because the protocol sends declarations first. It waits
        // for the next group or control: a null zone is right before a group, while before a
        // slider it must be the slider's own zone.
        fPending.push_back(zone);
        RecordingUI::declare(zone, key, value);
    }
    void addButton(const char* label, float* zone) override
    {
        control(label, zone);
        RecordingUI::addButton(label, zone);
    }
    void addCheckButton(const char* label, float* zone) override
    {
        control(label, zone);
        RecordingUI::addCheckButton(label, zone);
    }
    void addVerticalSlider(const char* l, float* z, float i, float mn, float mx, float st) override
    {
        control(l, z);
        RecordingUI::addVerticalSlider(l, z, i, mn, mx, st);
    }
    void addHorizontalSlider(const char* l, float* z, float i, float mn, float mx, float st) override
    {
        control(l, z);
        RecordingUI::addHorizontalSlider(l, z, i, mn, mx, st);
    }
    void addNumEntry(const char* l, float* z, float i, float mn, float mx, float st) override
    {
        control(l, z);
        RecordingUI::addNumEntry(l, z, i, mn, mx, st);
    }
    // Bargraphs follow the same declaration rule as input controls, so they are checked here even
    // though ControlDefaults leaves them out.
    void addHorizontalBargraph(const char* l, float* z, float mn, float mx) override
    {
        control(l, z);
        RecordingUI::addHorizontalBargraph(l, z, mn, mx);
    }
    void addVerticalBargraph(const char* l, float* z, float mn, float mx) override
    {
        control(l, z);
        RecordingUI::addVerticalBargraph(l, z, mn, mx);
    }

    // Whatever is still open or pending when the walk has ended.
    void finish()
    {
        if (depth != 0) faults.push_back(std::to_string(depth) + " groups left open");
        if (!fPending.empty()) faults.push_back("declarations after the last control");
    }

private:
    void open(const char* label)
    {
        // Only a zone that is not null is at fault here. The list is then emptied so that each
        // declaration is judged once.
        for (float* zone : fPending) {
            if (zone) faults.push_back(std::string("a declaration before group ") + label + " names a zone");
        }
        fPending.clear();
        ++depth;
    }
    void control(const char* label, float* zone)
    {
        if (!zone) faults.push_back(std::string("control ") + label + " has no zone");
        // A pending null is a fault here as well, since it differs from the control's zone: a
        // declaration meant for a group must not end up in front of a control.
        for (float* pending : fPending) {
            if (pending != zone) faults.push_back(std::string("a declaration before ") + label + " names another zone");
        }
        fPending.clear();
    }

    std::vector<float*> fPending;
};

// Passes the static functions of Kind on to the tests, which reach them through TestFixture
// because the base class depends on the type parameter.
template <typename T>
class DspTest : public testing::Test {
protected:
    static std::unique_ptr<dsp> make() { return Kind<T>::make(); }
    static void play(dsp& d) { Kind<T>::play(d); }

    // Two instances in the same state: initialised at `rate` and playing.
    static std::pair<std::unique_ptr<dsp>, std::unique_ptr<dsp>> twins(int rate = 48000)
    {
        std::unique_ptr<dsp> a = make(), b = make();
        for (dsp* d : {a.get(), b.get()}) {
            // The rate is set before the notes, and both instances go through the same steps, so
            // any later difference comes from what the test does to one of them.
            d->init(rate);
            play(*d);
        }
        // Moved because unique_ptr cannot be copied into the pair.
        return {std::move(a), std::move(b)};
    }
};

// Gives readable test names in place of type numbers. The last return is a fallback, so a class
// added to Kinds needs its own line here or it is reported as "mydsp_poly".
struct KindName {
    template <typename T>
    static std::string GetName(int)
    {
        if (std::is_same<T, mydsp>::value) return "mydsp";
        if (std::is_same<T, decorator_dsp>::value) return "decorator_dsp";
        if (std::is_same<T, proxy_dsp>::value) return "proxy_dsp";
        return "mydsp_poly";
    }
};

using Kinds = testing::Types<mydsp, decorator_dsp, proxy_dsp, mydsp_poly>;
TYPED_TEST_SUITE(DspTest, Kinds, KindName);

TYPED_TEST(DspTest, ChannelCountsAreTheOscillatorsBeforeAndAfterInitAndInClones)
{
    std::unique_ptr<dsp> d = TestFixture::make();
    EXPECT_EQ(d->getNumInputs(), 2);
    EXPECT_EQ(d->getNumOutputs(), 2);
    d->init(44100);
    EXPECT_EQ(d->getNumInputs(), 2);
    EXPECT_EQ(d->getNumOutputs(), 2);
    // The clone is asked without an init of its own, so its channel counts may not depend on one.
    std::unique_ptr<dsp> copy(d->clone());
    EXPECT_EQ(copy->getNumInputs(), 2);
    EXPECT_EQ(copy->getNumOutputs(), 2);
}

// Each step gets a rate one higher than the last, for example 44100, 44101 and 44102, so a step
// that stored nothing would leave the previous rate and fail.
TYPED_TEST(DspTest, EveryInitialisationStepStoresTheRate)
{
    std::unique_ptr<dsp> d = TestFixture::make();
    for (int rate : {44100, 8000, 192000}) {
        d->init(rate);
        EXPECT_EQ(d->getSampleRate(), rate) << "init";
        d->instanceInit(rate + 1);
        EXPECT_EQ(d->getSampleRate(), rate + 1) << "instanceInit";
        d->instanceConstants(rate + 2);
        EXPECT_EQ(d->getSampleRate(), rate + 2) << "instanceConstants";
    }
}

TYPED_TEST(DspTest, InitAndResetPutEveryControlAtItsInitialValue)
{
    std::unique_ptr<dsp> d = TestFixture::make();
    // The zones are collected once, before init, and used to the end, so init may not move or
    // replace them.
    ControlDefaults controls;
    d->buildUserInterface(&controls);
    ASSERT_FALSE(controls.defaults.empty());
    // Writes a value that differs from the expected defaults before each step, so a control that
    // the step forgets is noticed instead of still holding its default from the step before.
    const auto scribble = [&controls] {
        for (const auto& control : controls.defaults) *control.first = 12345.0f;
    };
    const auto expectDefaults = [&controls](const char* after) {
        for (size_t i = 0; i < controls.defaults.size(); ++i) {
            EXPECT_EQ(*controls.defaults[i].first, controls.defaults[i].second)
                << "control " << i << " after " << after;
        }
    };
    scribble();
    d->init(48000);
    expectDefaults("init");
    scribble();
    d->instanceResetUserInterface();
    expectDefaults("instanceResetUserInterface");
    scribble();
    d->instanceInit(48000);
    expectDefaults("instanceInit");
}

// The description is taken once before init and once after it, and the calls and zones must match:
// a host may build its controls before it knows the sample rate.
TYPED_TEST(DspTest, DescriptionFollowsTheProtocolTheSameWayEachTime)
{
    std::unique_ptr<dsp> d = TestFixture::make();
    ProtocolCheck first, second;
    d->buildUserInterface(&first);
    first.finish();
    EXPECT_EQ(first.faults, std::vector<std::string>{});
    // Without any zone the checks above would pass on an empty description.
    ASSERT_FALSE(first.zones.empty());
    d->init(48000);
    d->buildUserInterface(&second);
    EXPECT_EQ(second.calls, first.calls);
    EXPECT_EQ(second.zones, first.zones);  // zones live as long as the DSP
    EXPECT_EQ(metadataOf(*d), metadataOf(*d));
    EXPECT_FALSE(metadataOf(*d).empty());
}

TYPED_TEST(DspTest, CloneIsAnEquivalentDspOfItsOwn)
{
    std::unique_ptr<dsp> original = TestFixture::make();
    original->init(44100);
    std::unique_ptr<dsp> copy(original->clone());
    const dsp& copied = *copy;
    // typeid on a reference to a polymorphic class gives the dynamic type, so a decorator whose
    // clone is merely a copy of its inner DSP fails here.
    EXPECT_EQ(typeid(copied), typeid(TypeParam));

    std::vector<float*> originalZones, copyZones;
    EXPECT_EQ(descriptionOf(*copy, &copyZones), descriptionOf(*original, &originalZones));
    EXPECT_EQ(metadataOf(*copy), metadataOf(*original));
    // Each zone of the copy is searched for in the original, since a single shared one would let a
    // control move both instances.
    for (float* zone : copyZones) {
        EXPECT_EQ(std::find(originalZones.begin(), originalZones.end(), zone), originalZones.end())
            << "a zone shared with the original";
    }

    // Initialised and played alike, the two sound alike.
    for (dsp* d : {original.get(), copy.get()}) {
        // Both are initialised again, so neither starts with an advantage from the earlier init at
        // 44100, and the notes follow only afterwards.
        d->init(48000);
        TestFixture::play(*d);
    }
    for (int b = 0; b < 3; ++b) {
        StereoBlock heard = varyingBlock(256), expected = varyingBlock(256);
        heard.run(*copy);
        expected.run(*original);
        ASSERT_TRUE(heard.sameOutputs(expected)) << "block " << b;
    }
}

// Covers the untimed and the timed form. The buffers are real and hold eight frames, so a stray
// write would land on the sentinels and be seen.
TYPED_TEST(DspTest, ComputeOfZeroFramesTouchesNothing)
{
    auto [touched, untouched] = TestFixture::twins();
    StereoBlock sentinels(8);
    float* inputs[] = {sentinels.in0.data(), sentinels.in1.data()};
    float* outputs[] = {sentinels.out0.data(), sentinels.out1.data()};
    touched->compute(0, inputs, outputs);
    touched->compute(1000.0, 0, inputs, outputs);
    EXPECT_TRUE(sentinels.outputsUnwritten());
    // Nor did it move any state: the next blocks are the twin's.
    for (int b = 0; b < 2; ++b) {
        // Equal later blocks matter as much as untouched outputs: a smoother, phase or voice that
        // advanced on an empty call would now be out of step with the twin.
        StereoBlock heard = varyingBlock(128), expected = varyingBlock(128);
        heard.run(*touched);
        expected.run(*untouched);
        ASSERT_TRUE(heard.sameOutputs(expected)) << "block " << b;
    }
}

TYPED_TEST(DspTest, TimedComputeIsTheUntimedOneWhateverTheDate)
{
    auto [timed, untimed] = TestFixture::twins();
    // The dates also run backwards, from 0 to -1, and then jump far ahead, all on the same
    // instance, so no state derived from the date can build up unnoticed.
    for (double date : {0.0, -1.0, 1e12}) {
        StereoBlock heard = varyingBlock(200), expected = varyingBlock(200);
        heard.run(*timed, date);
        expected.run(*untimed);
        ASSERT_TRUE(heard.sameOutputs(expected)) << "date " << date;
    }
}

// The used instance runs 900 frames before it is cleared, then must match the first block of a
// twin that has never computed. For the allocator this also means the notes go on playing:
// clearing resets the signal, not which keys are held.
TYPED_TEST(DspTest, InstanceClearForgetsTheSignalState)
{
    auto [used, fresh] = TestFixture::twins();
    for (int b = 0; b < 3; ++b) {
        StereoBlock block = varyingBlock(300);
        block.run(*used);
    }
    used->instanceClear();
    StereoBlock heard = varyingBlock(300), expected = varyingBlock(300);
    heard.run(*used);
    expected.run(*fresh);
    EXPECT_TRUE(heard.sameOutputs(expected));
}

}  // namespace
