// The voice allocator's compute: every voice sounding and summed, held or
// released (a released voice's peak is measured too, for release detection).
#include "poly/mydsp_poly.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchSignals.h"
#include "dsp/mydsp.h"

namespace {

using bench_signals::StereoBuffers;
constexpr int kBlock = 512;

void BM_AllocatorCompute(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    mydsp_poly allocator(new mydsp(), voices, true, true);
    allocator.init(bench_signals::kRate);
    for (int i = 0; i < voices; ++i) allocator.keyOn(0, bench_signals::pitchOfVoice(i), 100);
    StereoBuffers in(kBlock, 1), out(kBlock);
    for (auto _ : state) {
        allocator.compute(kBlock, in.channels, out.channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}
BENCHMARK(BM_AllocatorCompute)->ArgName("voices")->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(64);

// What mixing (summing, and the peak measurement of released voices) and
// the rest of the allocator's work add to the voices' own compute. Each
// iteration times the allocator and then the same oscillators computed
// alone, so that both see the machine in the same state however busy it
// is; the counter is the first time over the second, less one, in percent.
// With `released`, every note is keyed off first: with no release time the
// voices sound on, and their peaks are measured.
void BM_MixingOverhead(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int voices = static_cast<int>(state.range(0));
    const bool released = state.range(1) != 0;
    mydsp_poly allocator(new mydsp(), voices, true, true);
    allocator.init(bench_signals::kRate);
    std::vector<std::unique_ptr<mydsp>> alone;
    for (int i = 0; i < voices; ++i) {
        allocator.keyOn(0, bench_signals::pitchOfVoice(i), 100);
        if (released) allocator.keyOff(0, bench_signals::pitchOfVoice(i), 0);
        alone.push_back(bench_signals::makeOscillator(bench_signals::frequencyOfVoice(i)));
    }
    // The oscillators alone are computed as the allocator computes its
    // voices: in groups of four in vector lanes.
    std::vector<dsp_lanes*> group;
    for (auto& osc : alone) group.push_back(osc.get());
    StereoBuffers in(kBlock, 1), out(kBlock);
    std::vector<StereoBuffers> scratch(dsp_lanes::kMaxInstances, StereoBuffers(kBlock));
    float** outputs[dsp_lanes::kMaxInstances];
    for (int i = 0; i < dsp_lanes::kMaxInstances; ++i) outputs[i] = scratch[i].channels;
    double allocatorSeconds = 0, aloneSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        allocator.compute(kBlock, in.channels, out.channels);
        benchmark::ClobberMemory();
        const Clock::time_point middle = Clock::now();
        for (int first = 0; first < voices; first += dsp_lanes::kMaxInstances) {
            const int size = std::min(dsp_lanes::kMaxInstances, voices - first);
            group[first]->computeInstances(size, &group[first], kBlock, in.channels, outputs);
        }
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        allocatorSeconds += std::chrono::duration<double>(middle - start).count();
        aloneSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["overhead_percent"] = 100.0 * (allocatorSeconds / aloneSeconds - 1.0);
}
BENCHMARK(BM_MixingOverhead)->ArgNames({"voices", "released"})->ArgsProduct({{8, 32, 64}, {0, 1}})->UseManualTime();

}  // namespace
