// The voice allocator's compute: every voice sounding, summed with its peak
// measured.
#include "poly/mydsp_poly.h"

#include <benchmark/benchmark.h>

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
BENCHMARK(BM_AllocatorCompute)->ArgName("voices")->Arg(1)->Arg(8)->Arg(32)->Arg(64);

}  // namespace
