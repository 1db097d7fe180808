/*
 * Checks that decorator_dsp hands its calls on to the DSP it wraps, deletes that DSP with itself
 * and clones into a plain decorator, and that the timed compute of mydsp gives the same output as
 * the untimed one. ProbeDsp serves as the wrapped DSP: a static count of live instances shows
 * ownership, and a log of calls shows what arrived and in which order. The count is shared between
 * tests, so a test that reads it sets it to zero first.
 */
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "dsp/mydsp.h"
#include "gui/UI.h"

namespace {

// A DSP that counts its instances and records what reached it.
class ProbeDsp : public dsp {
public:
    static int live;
    std::vector<std::string> log;
    int rate = 0;

    ProbeDsp() { ++live; }
    ~ProbeDsp() override { --live; }
    int getNumInputs() override { return 3; }
    int getNumOutputs() override { return 5; }
    void buildUserInterface(UI* ui) override
    {
        ui->openVerticalBox("probe");
        ui->closeBox();
    }
    int getSampleRate() override { return rate; }
    void init(int r) override { log.push_back("init " + std::to_string(r)); }
    void instanceInit(int r) override { log.push_back("instanceInit " + std::to_string(r)); }
    void instanceConstants(int r) override { log.push_back("instanceConstants " + std::to_string(r)); }
    void instanceResetUserInterface() override { log.push_back("instanceResetUserInterface"); }
    void instanceClear() override { log.push_back("instanceClear"); }
    dsp* clone() override { return new ProbeDsp(); }
    void metadata(Meta* m) override { m->declare("probe", "yes"); }
    // Writes a single sample whatever the count and ignores the inputs, so a caller may pass null
    // inputs and one float of output.
    void compute(int count, float**, float** outputs) override
    {
        log.push_back("compute " + std::to_string(count));
        outputs[0][0] = static_cast<float>(count);
    }
    // Leaves two log entries, as it goes on to the untimed form: date 42 with count 8 logs "timed
    // 42", then "compute 8".
    void compute(double date, int count, float** in, float** out) override
    {
        log.push_back("timed " + std::to_string(static_cast<int>(date)));
        compute(count, in, out);
    }
};
int ProbeDsp::live = 0;

class CountingMeta : public Meta {
public:
    int calls = 0;
    void declare(const char*, const char*) override { ++calls; }
};

TEST(DecoratorDspTest, DeletesItsInnerDspOnceAndToleratesNull)
{
    ProbeDsp::live = 0;
    // The count goes from 0 to 1 and back; a leaked inner DSP would leave it at 1.
    delete new decorator_dsp(new ProbeDsp());
    EXPECT_EQ(ProbeDsp::live, 0);
    delete new decorator_dsp(nullptr);
}

TEST(DecoratorDspTest, CloneIsAPlainDecoratorAroundANewInner)
{
    ProbeDsp::live = 0;
    auto* inner = new ProbeDsp();
    // A derived decorator: cloning still yields a plain decorator_dsp.
    struct Derived : decorator_dsp {
        using decorator_dsp::decorator_dsp;
        dsp* inner() { return fDSP; }
    } original(inner);
    dsp* copy = original.clone();
    // typeid of the dereferenced pointer gives the dynamic type, so a copy that was a Derived
    // would fail here.
    EXPECT_EQ(typeid(*copy), typeid(decorator_dsp));
    EXPECT_EQ(ProbeDsp::live, 2);
    EXPECT_EQ(copy->getNumOutputs(), 5);
    delete copy;
    // The one left is the original's inner DSP, which lives until `original` leaves scope.
    EXPECT_EQ(ProbeDsp::live, 1);
}

TEST(DecoratorDspTest, ForwardsEveryOperationUnchanged)
{
    auto* inner = new ProbeDsp();
    // Set directly because the probe's init only logs; init(1) below leaves the rate alone.
    inner->rate = 44100;
    decorator_dsp decorator(inner);
    EXPECT_EQ(decorator.getNumInputs(), 3);
    EXPECT_EQ(decorator.getNumOutputs(), 5);
    EXPECT_EQ(decorator.getSampleRate(), 44100);
    decorator.init(1);
    decorator.instanceInit(2);
    decorator.instanceConstants(3);
    decorator.instanceResetUserInterface();
    decorator.instanceClear();
    float sample = 0;
    float* outputs[] = {&sample};
    decorator.compute(7, nullptr, outputs);
    // The timed form reaches the inner DSP's timed form, not the untimed one.
    decorator.compute(42.0, 8, nullptr, outputs);
    const std::vector<std::string> expected = {
        "init 1",   "instanceInit 2", "instanceConstants 3", "instanceResetUserInterface", "instanceClear", "compute 7",
        "timed 42", "compute 8"};
    EXPECT_EQ(inner->log, expected);
    CountingMeta meta;
    decorator.metadata(&meta);
    EXPECT_EQ(meta.calls, 1);
}

TEST(DecoratorDspTest, BaseTimedComputeMatchesUntimedWhateverTheDate)
{
    // Two instances, so that neither run starts from state the other has advanced.
    mydsp a, b;
    a.init(48000);
    b.init(48000);
    std::vector<float> in(64, 0.5f), outA0(64), outA1(64), outB0(64), outB1(64);
    float* inputs[] = {in.data(), in.data()};
    float* outsA[] = {outA0.data(), outA1.data()};
    float* outsB[] = {outB0.data(), outB1.data()};
    a.compute(64, inputs, outsA);
    b.compute(-1.0e9, 64, inputs, outsB);
    EXPECT_EQ(outA0, outB0);
    EXPECT_EQ(outA1, outB1);
}

}  // namespace
