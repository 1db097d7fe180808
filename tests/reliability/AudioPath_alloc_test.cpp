// What a host calls from its audio thread must not touch the heap: over the
// whole processing grid, processing, the parameter calls and the note calls
// that steal no voice allocate nothing and free nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reliability/HostSession.h"
#include "support/AllocationCounter.h"

namespace {

using namespace host_session;

TEST(AudioPathTest, CounterSeesMallocAndFree)
{
    long allocations = 0, releases = 0;
    {
        const allocation_counter::Scope heap;
        std::string* text = new std::string(100, 'x');
        delete text;
        allocations = heap.allocations();
        releases = heap.releasedBlocks();
    }
    EXPECT_GE(allocations, 2);
    EXPECT_GE(releases, 2);
}

// One block of everything a host may do around a block, none of which needs
// a voice stolen: every note goes to a free voice and is released before
// the voices are freed again; every key-off finds its note.
void playBlock(OrvikContext* c, int block, int notes, float* input, float* output, int frames)
{
    const int count = Orvik_getParamCount(c);
    for (int i = -1; i <= count; ++i) {
        const float min = Orvik_getParamMin(c, i), max = Orvik_getParamMax(c, i);
        const bool panic = count == 3 && i == 0;  // 1 would free every voice
        Orvik_setParameterValue(c, i, panic ? 0.0f : min + (max - min) * ((block % 4) * 0.25f));
        (void)Orvik_getParameterValue(c, i);
        (void)Orvik_getParamInit(c, i);
    }
    for (int n = 0; n < notes; ++n) Orvik_keyOn(c, 0, 30 + 11 * n + block % 7, 100);
    Orvik_process(c, input, output, frames, 2);
    for (int n = 0; n < notes; ++n) Orvik_keyOff(c, 0, 30 + 11 * n + block % 7, 0);
    Orvik_ctrlChange(c, 0, 64, 127);
    if (block % 2) Orvik_ctrlChange(c, 0, 123, 0);
    Orvik_allNotesOff(c, block % 3 == 0);
    Orvik_allNotesOff(c, true);
    (void)Orvik_getSampleRate(c);
    (void)Orvik_getNumInputChannels(c);
    (void)Orvik_getNumOutputChannels(c);
}

TEST(AudioPathTest, GridTouchesNoHeap)
{
    long long heapCalls = 0;
    int cells = 0;
    for (const GridCell& cell : processingGrid()) {
        SCOPED_TRACE(testing::Message() << cell.rate << " Hz, block " << cell.blockSize << ", " << cell.voices
                                        << " voices");
        Context context = makeContext(cell.blockSize, cell.voices, cell.rate);
        OrvikContext* c = context.get();
        const int notes = std::max(cell.voices - 1, 1);
        const size_t samples = static_cast<size_t>(cell.blockSize) * 2;
        std::vector<float> input(samples), output(samples);
        Noise(7).fill(input.data(), samples);

        const allocation_counter::Scope heap;
        const int blocks = blocksPerCell(cell.blockSize);
        for (int b = 0; b < blocks; ++b) playBlock(c, b, notes, input.data(), output.data(), cell.blockSize);
        // In place, and with frame and channel counts that differ from the
        // context's, while a note sounds.
        Orvik_keyOn(c, 0, 69, 127);
        Orvik_process(c, input.data(), input.data(), cell.blockSize, 2);
        Orvik_process(c, input.data(), output.data(), cell.blockSize / 2, 4);
        Orvik_process(c, input.data(), output.data(), 0, 2);
        const long allocations = heap.allocations(), releases = heap.releasedBlocks();
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(releases, 0);
        heapCalls += allocations + releases;
        ++cells;
    }
    reportFigure("audio_path_cells", cells);
    reportFigure("audio_path_heap_calls", heapCalls);
}

}  // namespace
