#include "dsp/mydsp.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "dsp/FloatBits.h"
#include "dsp/OnePole.h"
#include "dsp/OscillatorKernel.h"
#include "dsp/Phase.h"
#include "dsp/SineTable.h"
#include "gui/UI.h"

using lane::kLanes;
using oscillator_kernel::Channels;
using oscillator_kernel::State;
using oscillator_kernel::Targets;

void mydsp::classInit(int /*sample_rate*/)
{
    SineTable::fillShared();
}

const float* mydsp::sineTable()
{
    return SineTable::shared().data();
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
    ui->addHorizontalSlider("freq", &fFreq, kFreqControl.init, kFreqControl.min, kFreqControl.max, kFreqControl.step);
    ui->declare(&fVolume, "unit", "dB");
    ui->addHorizontalSlider("volume", &fVolume, kVolumeControl.init, kVolumeControl.min, kVolumeControl.max,
                            kVolumeControl.step);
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
    fPhaseStep = 1.0f / std::fmin(kRateLimit, rate);
}

void mydsp::instanceResetUserInterface()
{
    fVolume = kVolumeControl.init;
    fFreq = kFreqControl.init;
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

float mydsp::floorExact(float t)
{
    return ::floorExact(t);
}

namespace {

// Beyond this magnitude a target counts as overflowed. The smoothers
// settle near 1000 x their target, so every smoothed value stays below
// about 1e33: the recursions, the phase sum and a mix of many voices of
// full-scale input all stay inside the float range. Targets from in-range
// controls are below 25.
constexpr float kLargestTarget = 1e30f;

bool usable(float target)
{
    return std::fabs(target) <= kLargestTarget;  // false for a NaN
}

// Once per block, before the frame loops. A target that is not usable
// silences the voice instead: the gain glides to 0 and, when it is the
// frequency that is bad, the frequency glides towards 0 too. Once both
// targets are usable again the smoothers glide back from where they are.
// A recursion that is not finite starts again from 0 rather than carrying
// its poison on. In-range values pass through untouched.
void keepFinite(Targets& targets, State& state)
{
    if (!usable(targets.freq)) {
        targets.freq = 0.0f;
        targets.gain = 0.0f;
    }
    if (!usable(targets.gain)) targets.gain = 0.0f;
    if (!std::isfinite(state.gain)) state.gain = 0.0f;
    if (!std::isfinite(state.freq)) state.freq = 0.0f;
    if (!std::isfinite(state.phase)) state.phase = 0.0f;
}

}  // namespace

// What a block starts from: its targets, fixed for the whole block, and the
// recursions as the previous block left them. Locals keep the recursions
// in registers: the output stores could otherwise alias the members.
struct mydsp::Block {
    Targets targets;
    State state;
};

float mydsp::volumeGain() const
{
    if (!sameBits(fVolume, fGainVolume)) {
        fGainVolume = fVolume;
        fVolumeGain = std::pow(10.0f, 0.05f * fVolume);
    }
    return fVolumeGain;
}

mydsp::Block mydsp::startBlock() const
{
    const float targetGain = OnePole<float>::inputFor(volumeGain());
    Block block = {{targetGain, OnePole<float>::inputFor(fFreq), fPhaseStep},
                   {fGainState[1], fFreqState[1], fPhaseState[1]}};
    keepFinite(block.targets, block.state);
    return block;
}

void mydsp::finishBlock(const Block& block)
{
    fGainState[0] = fGainState[1] = block.state.gain;
    fFreqState[0] = fFreqState[1] = block.state.freq;
    fPhaseState[0] = fPhaseState[1] = block.state.phase;
}

void mydsp::compute(int count, float** inputs, float** outputs)
{
    if (count <= 0) return;
    Block block = startBlock();
    computeBlock(block, count, inputs, outputs);
    finishBlock(block);
}

// The choice is made once per block, so no frame loop branches on it.
void mydsp::computeBlock(Block& block, int count, float** inputs, float** outputs)
{
    if (oscillator_kernel::phaseStepsStaySmall(block.state, block.targets)) {
        oscillator_kernel::computeSmallSteps(1, count, inputs[0], inputs[1], &outputs[0], &outputs[1], &block.targets,
                                             &block.state);
    } else {
        const Channels io = {inputs[0], inputs[1], outputs[0], outputs[1]};
        oscillator_kernel::computeAnySteps(count, io, block.targets, block.state);
    }
}

bool mydsp::computesWith(const dsp_lanes& other) const
{
    return typeid(*this) == typeid(mydsp) && typeid(other) == typeid(mydsp);
}

void mydsp::computeInstances(int instances, dsp_lanes* const* group, int count, float** inputs, float** const* outputs)
{
    if (count <= 0) return;
    lane::inGroups<kLanes>(instances, [&](int first, int lanes) {
        mydsp* oscillators[kLanes];
        Targets targets[kLanes];
        State states[kLanes];
        float* out0[kLanes];
        float* out1[kLanes];
        bool smallSteps = true;
        for (int i = 0; i < lanes; ++i) {
            oscillators[i] = static_cast<mydsp*>(group[first + i]);
            const Block block = oscillators[i]->startBlock();
            targets[i] = block.targets;
            states[i] = block.state;
            smallSteps = smallSteps && oscillator_kernel::phaseStepsStaySmall(states[i], targets[i]);
            out0[i] = outputs[first + i][0];
            out1[i] = outputs[first + i][1];
        }
        if (!smallSteps) {
            // One at a time, from the blocks already started.
            for (int i = 0; i < lanes; ++i) {
                Block block = {targets[i], states[i]};
                computeBlock(block, count, inputs, outputs[first + i]);
                oscillators[i]->finishBlock(block);
            }
            return;
        }
        oscillator_kernel::computeSmallSteps(lanes, count, inputs[0], inputs[1], out0, out1, targets, states);
        for (int i = 0; i < lanes; ++i) oscillators[i]->finishBlock({targets[i], states[i]});
    });
}

bool mydsp::addInstances(int instances, dsp_lanes* const* group, int count, float** inputs, float** mix,
                         bool fromSilence, float* peaks, mix::VoiceGain* gains)
{
    if (instances < 1 || instances > kLanes) return false;
    if (count <= 0) return true;
    mydsp* oscillators[kLanes];
    Targets targets[kLanes];
    State states[kLanes];
    for (int i = 0; i < instances; ++i) {
        oscillators[i] = static_cast<mydsp*>(group[i]);
        const Block block = oscillators[i]->startBlock();
        if (!oscillator_kernel::phaseStepsStaySmall(block.state, block.targets)) return false;
        targets[i] = block.targets;
        states[i] = block.state;
    }
    oscillator_kernel::addSmallSteps(instances, count, inputs[0], inputs[1], {mix[0], mix[1], fromSilence, peaks},
                                     gains, targets, states);
    for (int i = 0; i < instances; ++i) oscillators[i]->finishBlock({targets[i], states[i]});
    return true;
}

void mydspSIG0::fillmydspSIG0(int count, float* table)
{
    for (int i = 0; i < count; ++i) {
        fState[1] = fState[0];
        table[i] = SineTable::entry(fState[0]);
        fState[0] = fState[0] + 1;
    }
}
