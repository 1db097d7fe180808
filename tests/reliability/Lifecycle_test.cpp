// Contexts created, used and destroyed over and over, as a host does when
// scenes load and unload: nothing is lost, resident memory stays flat, and
// every stage behaves (silent before init, sounding after, notes surviving
// a re-init at another rate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reliability/HostSession.h"
#include "support/FailingAllocator.h"
#include "support/MemoryChecks.h"

namespace {

using namespace host_session;
using namespace memory_checks;

float peakOf(const float* samples, size_t count)
{
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// One host session: create, process before init, note on, init, process,
// re-init at another rate while the note plays, process, delete.
struct CycleResult {
    bool silentBeforeInit;
    bool soundingAfterInit;
    bool soundingAfterReinit;
    bool canariesIntact;
};

CycleResult runCycle(int cycle)
{
    static const int kVoices[] = {1, 2, 8};
    static const int kBlocks[] = {17, 64, 256, 1000};
    static const int kRates[] = {8000, 22050, 44100, 96000, 192000, 768000};
    const int voices = kVoices[cycle % 3];
    const int block = kBlocks[cycle % 4];
    const size_t samples = static_cast<size_t>(block) * 2;
    GuardedBuffer input(samples), output(samples);
    Noise(static_cast<uint32_t>(cycle)).fill(input.data(), samples);

    OrvikContext* c = Orvik_contextNew(block, voices);
    CycleResult result{};
    Orvik_keyOn(c, 0, 60 + cycle % 12, 100);
    Orvik_process(c, input.data(), output.data(), block, 2);
    result.silentBeforeInit = peakOf(output.data(), samples) == 0.0f;

    Orvik_contextInit(c, kRates[cycle % 6]);
    Orvik_process(c, input.data(), output.data(), block, 2);
    result.soundingAfterInit = peakOf(output.data(), samples) > 0.0f;

    Orvik_contextInit(c, kRates[(cycle + 1) % 6]);
    Orvik_process(c, input.data(), output.data(), block, 2);
    result.soundingAfterReinit = peakOf(output.data(), samples) > 0.0f;
    result.canariesIntact = input.canaryIntact() && output.canaryIntact();
    Orvik_delete(c);
    return result;
}

void expectNoLeak()
{
    EXPECT_TRUE(leakCheckFindsNothing()) << "the leak report is above";
}

TEST(LifecycleTest, ReinitWhileNotesPlayKeepsThemSounding)
{
    Context context(Orvik_contextNew(512, 8));
    OrvikContext* c = context.get();
    EXPECT_EQ(Orvik_getSampleRate(c), 0);
    for (int pitch : {48, 55, 62, 69}) Orvik_keyOn(c, 0, pitch, 100);
    GuardedBuffer buffer(512 * 2);
    for (int rate : {44100, 8000, 192000, 768000, 1, 22050, 96000}) {
        SCOPED_TRACE(rate);
        Orvik_contextInit(c, rate);
        EXPECT_EQ(Orvik_getSampleRate(c), rate);
        // Controls go back to their defaults; the notes keep their voices.
        EXPECT_EQ(Orvik_getParameterValue(c, Orvik_getParamIndex(c, "volume")), -24.0f);
        for (int b = 0; b < 4; ++b) {
            Noise(static_cast<uint32_t>(rate + b)).fill(buffer.data(), buffer.size());
            Orvik_process(c, buffer.data(), buffer.data(), 512, 2);
            const float peak = peakOf(buffer.data(), buffer.size());
            EXPECT_GT(peak, 0.0f);
            EXPECT_TRUE(std::isfinite(peak));
        }
        EXPECT_TRUE(buffer.canaryIntact());
    }
}

TEST(LifecycleTest, TenThousandCyclesLoseNothing)
{
    // Resident memory moves within a cycle as the allocator hands pages
    // back and takes them again, and settles over the first thousands of
    // cycles; a leak moves its peak for good. So, after a warm-up, the peak
    // over the first window of cycles is compared with the peak over the
    // last window, nine thousand cycles later.
    const int warmUp = 2000, cycles = 10000, window = 1000;
    for (int i = 0; i < warmUp; ++i) runCycle(i);
    long long firstPeak = 0, lastPeak = 0;
    int silent = 0, sounding = 0, soundingAfterReinit = 0, intact = 0;
    for (int i = 0; i < cycles; ++i) {
        const CycleResult r = runCycle(i);
        silent += r.silentBeforeInit;
        sounding += r.soundingAfterInit;
        soundingAfterReinit += r.soundingAfterReinit;
        intact += r.canariesIntact;
        if (i < window) firstPeak = std::max(firstPeak, residentBytes());
        if (i >= cycles - window) lastPeak = std::max(lastPeak, residentBytes());
    }
    ASSERT_GT(firstPeak, 0);
    const long long growth = lastPeak - firstPeak;
    EXPECT_EQ(silent, cycles);
    EXPECT_EQ(sounding, cycles);
    EXPECT_EQ(soundingAfterReinit, cycles);
    EXPECT_EQ(intact, cycles);
    expectNoLeak();
    reportFigure("lifecycle_cycles", cycles);
    reportFigure("lifecycle_resident_growth_kib", growth / 1024);

    // A lost context (tens of kilobytes) would show at once, and so would
    // sixty bytes lost per cycle; smaller losses are the leak checker's.
    if (kResidentMemoryTellsLeaks) {
        EXPECT_LT(growth, 512 * 1024) << "resident memory grew by " << growth << " bytes";
    }
}

// A host that runs out of memory gets no context and loses nothing: for
// every allocation a creation makes, a creation whose allocation fails
// there gives every block it had back.
TEST(LifecycleTest, CreationThatRunsOutOfMemoryFreesEverything)
{
    long failurePoints = 0;
    for (int voices : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << voices << " voices");
        // Once first, so that lasting one-time state (the sine table's
        // guard, stream buffers) is in place before blocks are counted.
        Orvik_delete(Orvik_contextNew(256, voices));
        const long before = failing_allocator::calls();
        Orvik_delete(Orvik_contextNew(256, voices));
        const long allocations = failing_allocator::calls() - before;
        ASSERT_GT(allocations, 0);
        for (long n = 1; n <= allocations; ++n) {
            const long live = failing_allocator::liveBlocks();
            failing_allocator::failAt(n);
            OrvikContext* context = Orvik_contextNew(256, voices);
            failing_allocator::failAt(0);
            EXPECT_EQ(context, nullptr) << "allocation " << n << " failed";
            Orvik_delete(context);
            ASSERT_EQ(failing_allocator::liveBlocks(), live) << "allocation " << n << " of " << allocations;
            ++failurePoints;
        }
        // One more than a creation makes: nothing fails, a context comes.
        failing_allocator::failAt(allocations + 1);
        Context context(Orvik_contextNew(256, voices));
        failing_allocator::failAt(0);
        EXPECT_NE(context, nullptr);
    }
    expectNoLeak();
    reportFigure("failed_creation_points", failurePoints);
}

}  // namespace
