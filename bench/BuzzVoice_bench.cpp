// The buzz instrument's cost per voice-sample: one voice alone against its
// plain reference model, and the allocator with 1, 16 and 64 voices of it,
// notes held (envelopes sustaining, glides settled) or fresh (each voice
// released and a new note struck every seven blocks, 75 ms at 48 kHz, so
// that attacks, releases and the first block of a note are always in it).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchSignals.h"
#include "dsp/BuzzVoice.h"
#include "poly/dsp_voice.h"
#include "poly/mydsp_poly.h"
#include "support/ReferenceBuzz.h"

namespace {

using bench_signals::StereoBuffers;
constexpr int kBlock = 512;

void BM_BuzzVoiceCompute(benchmark::State& state)
{
    dsp_voice voice(std::make_unique<BuzzVoice>());
    voice.init(bench_signals::kRate);
    voice.keyOn(57, 100.0f / 127.0f);
    StereoBuffers out(kBlock);
    for (auto _ : state) {
        voice.compute(kBlock, nullptr, out.channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BuzzVoiceCompute);

void BM_BuzzReferenceCompute(benchmark::State& state)
{
    ReferenceBuzz reference(bench_signals::kRate);
    ReferenceBuzz::Controls controls;
    controls.gate = 1.0f;
    controls.freq = dsp_voice::midiToFreq(57);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        reference.block(controls, kBlock, out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BuzzReferenceCompute);

void BM_BuzzVoices(benchmark::State& state)
{
    constexpr int kBlocksPerNote = 7;
    const int voices = static_cast<int>(state.range(0));
    const bool fresh = state.range(1) != 0;
    mydsp_poly allocator(std::make_unique<BuzzVoice>(), voices, true, true);
    allocator.setMessagesEnabled(false);
    allocator.init(bench_signals::kRate);
    for (int i = 0; i < voices; ++i) allocator.keyOn(0, bench_signals::pitchOfVoice(i), 100);
    StereoBuffers out(kBlock);
    int due = 0, struck = 0;
    for (auto _ : state) {
        // voices / kBlocksPerNote notes a block, the remainder carried:
        // the oldest note released, a new one struck.
        for (due += fresh ? voices : 0; due >= kBlocksPerNote; due -= kBlocksPerNote, ++struck) {
            allocator.keyOff(0, bench_signals::pitchOfVoice(struck), 0);
            allocator.keyOn(0, bench_signals::pitchOfVoice(struck + voices), 100);
        }
        allocator.compute(kBlock, nullptr, out.channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}
BENCHMARK(BM_BuzzVoices)->ArgNames({"voices", "fresh"})->ArgsProduct({{1, 16, 64}, {0, 1}});

}  // namespace
