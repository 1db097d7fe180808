#include "dsp/mydsp.h"

#include <cmath>
#include <new>

#include "gui/UI.h"
#include "plugin/OrvikPlugin.h"

namespace {

// Single-precision 2*pi / 65536: the table's step in radians.
constexpr float kTableStep = 9.58738019e-05f;

float gSineTable[mydsp::kTableSize];

float tableEntry(int i)
{
    return std::sin(static_cast<float>(i) * kTableStep);
}

bool fillSineTable()
{
    for (int i = 0; i < mydsp::kTableSize; ++i) gSineTable[i] = tableEntry(i);
    return true;
}

}  // namespace

void mydsp::classInit(int /*sample_rate*/)
{
    // A function-local static is initialised exactly once, and other threads
    // wait until it is done: a second context being initialised never sees
    // a half-written table, and no table another thread reads is rewritten.
    static const bool filled = fillSineTable();
    (void)filled;
}

const float* mydsp::sineTable()
{
    return gSineTable;
}

int mydsp::getInputRate(int channel)
{
    return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

int mydsp::getOutputRate(int channel)
{
    return static_cast<unsigned>(channel) < 2u ? 1 : -1;
}

void mydsp::buildUserInterface(UI* ui)
{
    ui->openVerticalBox("Oscillator");
    ui->declare(&fFreq, "unit", "Hz");
    ui->addHorizontalSlider("freq", &fFreq, 1000.0f, 20.0f, 24000.0f, 1.0f);
    ui->declare(&fVolume, "unit", "dB");
    ui->addHorizontalSlider("volume", &fVolume, -24.0f, -96.0f, 0.0f, 0.1f);
    ui->closeBox();
}

void mydsp::init(int sample_rate)
{
    classInit(sample_rate);
    instanceInit(sample_rate);
}

void mydsp::instanceInit(int sample_rate)
{
    instanceConstants(sample_rate);
    instanceResetUserInterface();
    instanceClear();
}

void mydsp::instanceConstants(int sample_rate)
{
    fSampleRate = sample_rate;
    const float rate = fSampleRate > 1 ? static_cast<float>(fSampleRate) : 1.0f;
    fPhaseStep = 1.0f / std::fmin(192000.0f, rate);
}

void mydsp::instanceResetUserInterface()
{
    fVolume = -24.0f;
    fFreq = 1000.0f;
}

void mydsp::instanceClear()
{
    fGainState[0] = fGainState[1] = 0.0f;
    fFreqState[0] = fFreqState[1] = 0.0f;
    fPhaseState[0] = fPhaseState[1] = 0.0f;
}

void mydsp::metadata(Meta* m)
{
    m->declare("author", "Orvik Project");
    m->declare("basics_lib_name", "Orvik Basic Element Library");
    m->declare("basics_lib_version", "0.1");
    m->declare("compilation_options", "-single -scal -I libraries/ -I project/ -lang wasm");
    m->declare("copyright", "(c) 2026 Orvik Project");
    m->declare("filename", "osc.dsp");
    m->declare("library_path", "OrvikDSP");
    m->declare("license", "BSD");
    m->declare("maths_lib_author", "Orvik Project");
    m->declare("maths_lib_copyright", "Orvik Project");
    m->declare("maths_lib_license", "LGPL with exception");
    m->declare("maths_lib_name", "Orvik Math Library");
    m->declare("maths_lib_version", "2.1");
    m->declare("name", "osc");
    m->declare("oscillators_lib_name", "Orvik Oscillator Library");
    m->declare("oscillators_lib_version", "0.0");
    m->declare("signals_lib_name", "Orvik Signal Routing Library");
    m->declare("signals_lib_version", "0.0");
    m->declare("version", "1.0");
}

void mydsp::compute(int count, float** inputs, float** outputs)
{
    // Both targets are fixed for the whole block.
    const float targetGain = 0.001f * std::pow(10.0f, 0.05f * fVolume);
    if (count <= 0) return;
    const float targetFreq = 0.001f * fFreq;

    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    const float* table = gSineTable;
    const float phaseStep = fPhaseStep;

    // Locals keep the recursions in registers: the output stores could
    // otherwise alias the members.
    float gain = fGainState[1];
    float freq = fFreqState[1];
    float phase = fPhaseState[1];
    for (int k = 0; k < count; ++k) {
        gain = 0.999f * gain + targetGain;
        freq = 0.999f * freq + targetFreq;
        const float t = freq * phaseStep + phase;
        phase = t - std::floor(t);
        const float s = sineAt(table, phase);
        const float a = in0[k];
        const float b = in1[k];
        out0[k] = (gain * a) * s;
        out1[k] = (gain * b) * s;
    }
    fGainState[0] = fGainState[1] = gain;
    fFreqState[0] = fFreqState[1] = freq;
    fPhaseState[0] = fPhaseState[1] = phase;
}

void mydspSIG0::fillmydspSIG0(int count, float* table)
{
    for (int i = 0; i < count; ++i) {
        fState[1] = fState[0];
        table[i] = tableEntry(fState[0]);
        fState[0] = fState[0] + 1;
    }
}

extern "C" ORVIK_EXPORT mydspSIG0* newmydspSIG0(void)
{
    return new (std::nothrow) mydspSIG0();
}

extern "C" ORVIK_EXPORT void deletemydspSIG0(mydspSIG0* generator)
{
    delete generator;
}
