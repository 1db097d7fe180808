// The oscillator alone: the library's compute against the plain reference
// loop, one instance and several instances side by side.
#include "dsp/mydsp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BenchSignals.h"
#include "support/ReferenceOscillator.h"

namespace {

using bench_signals::StereoBuffers;
constexpr int kBlock = 512;

ReferenceOscillator makeReference(float freq)
{
    mydsp::classInit(bench_signals::kRate);
    ReferenceOscillator ref;
    ref.table = mydsp::sineTable();
    ref.setRate(bench_signals::kRate);
    ref.freq = freq;
    return ref;
}

void BM_OscillatorCompute(benchmark::State& state)
{
    auto osc = bench_signals::makeOscillator(1000.0f);
    StereoBuffers in(kBlock, 1), out(kBlock);
    for (auto _ : state) {
        osc->compute(kBlock, in.channels, out.channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_OscillatorCompute);

void BM_ReferenceCompute(benchmark::State& state)
{
    ReferenceOscillator ref = makeReference(1000.0f);
    StereoBuffers in(kBlock, 1), out(kBlock);
    for (auto _ : state) {
        ref.compute(kBlock, in.channels, out.channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ReferenceCompute);

// N oscillators computed one after another into one scratch buffer, as the
// allocator computes its voices, but with no mixing: the voices' own cost.
void BM_OscillatorVoices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<mydsp>> oscillators;
    for (int i = 0; i < voices; ++i)
        oscillators.push_back(bench_signals::makeOscillator(bench_signals::frequencyOfVoice(i)));
    StereoBuffers in(kBlock, 1), scratch(kBlock);
    for (auto _ : state) {
        for (auto& osc : oscillators) osc->compute(kBlock, in.channels, scratch.channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}
BENCHMARK(BM_OscillatorVoices)->ArgName("voices")->Arg(8)->Arg(16)->Arg(32)->Arg(64);

// N oscillators computed in groups of four through their lanes interface,
// as the allocator computes its voices, but with no mixing.
void BM_OscillatorLanes(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<mydsp>> oscillators;
    std::vector<dsp_lanes*> group;
    for (int i = 0; i < voices; ++i) {
        oscillators.push_back(bench_signals::makeOscillator(bench_signals::frequencyOfVoice(i)));
        group.push_back(oscillators.back().get());
    }
    StereoBuffers in(kBlock, 1);
    std::vector<StereoBuffers> scratch(dsp_lanes::kMaxInstances, StereoBuffers(kBlock));
    float** outputs[dsp_lanes::kMaxInstances];
    for (int i = 0; i < dsp_lanes::kMaxInstances; ++i) outputs[i] = scratch[i].channels;
    for (auto _ : state) {
        for (int first = 0; first < voices; first += dsp_lanes::kMaxInstances) {
            const int size = std::min(dsp_lanes::kMaxInstances, voices - first);
            group[first]->computeInstances(size, &group[first], kBlock, in.channels, outputs);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}
BENCHMARK(BM_OscillatorLanes)->ArgName("voices")->Arg(4)->Arg(16)->Arg(64);

// The baseline for the whole signal path: the reference loop computed per
// voice and summed into the output, as plainly as possible.
void BM_ReferenceVoicesSummed(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<ReferenceOscillator> refs;
    for (int i = 0; i < voices; ++i) refs.push_back(makeReference(bench_signals::frequencyOfVoice(i)));
    StereoBuffers in(kBlock, 1), scratch(kBlock), out(kBlock);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < kBlock; ++k) out.channels[c][k] = 0.0f;
        }
        for (auto& ref : refs) {
            ref.compute(kBlock, in.channels, scratch.channels);
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < kBlock; ++k) out.channels[c][k] += scratch.channels[c][k];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}
BENCHMARK(BM_ReferenceVoicesSummed)->ArgName("voices")->Arg(1)->Arg(16)->Arg(64);

}  // namespace
