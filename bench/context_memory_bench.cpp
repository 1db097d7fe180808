// What one context costs in memory: the heap calls and bytes its creation,
// initialisation and deletion make, and the heap it holds while it lives.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include "BenchSignals.h"
#include "dsp/mydsp.h"
#include "plugin/OrvikPlugin.h"
#include "support/AllocationCounter.h"

namespace {

// Heap bytes in use, malloc's own bookkeeping included.
long long heapInUse()
{
    return static_cast<long long>(mallinfo2().uordblks);
}

void BM_ContextMemory(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    mydsp::classInit(bench_signals::kRate);  // the shared table is not the context's
    long long allocations = 0, bytes = 0, live = 0;
    for (auto _ : state) {
        const allocation_counter::Scope heap;
        const long long before = heapInUse();
        OrvikContext* context = Orvik_contextNew(512, voices);
        Orvik_contextInit(context, bench_signals::kRate);
        live = heapInUse() - before;
        Orvik_delete(context);
        allocations = heap.allocations();
        bytes = heap.allocatedBytes();
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["bytes_allocated"] = static_cast<double>(bytes);
    state.counters["bytes_live"] = static_cast<double>(live);
}
BENCHMARK(BM_ContextMemory)->ArgName("voices")->Arg(1)->Arg(16)->Arg(64)->Iterations(20);

}  // namespace
