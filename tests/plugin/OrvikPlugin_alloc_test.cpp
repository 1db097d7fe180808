// What a host calls on the audio thread must never touch the heap: blocks,
// parameter calls, and note calls that take a free voice or release one.
#include "plugin/OrvikPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"

namespace {

TEST(OrvikPluginTest, AllocationCounterSeesAContextBeingMade)
{
    const allocation_counter::Scope heap;
    OrvikContext* context = Orvik_contextNew(64, 2);
    ASSERT_NE(context, nullptr);
    EXPECT_GE(heap.allocations(), 1);
    EXPECT_GE(heap.allocatedBytes(), 64 * 2 * 2 * static_cast<long long>(sizeof(float)));
    Orvik_delete(context);
}

// A count beyond the documented maxima is refused before anything is
// allocated: such a request would otherwise spend seconds and gigabytes
// before failing, if it failed at all.
TEST(OrvikPluginTest, CreationBeyondTheMaximaAllocatesNothing)
{
    const struct {
        int blockSize;
        int voices;
    } refused[] = {
        {512, ORVIK_MAX_VOICES + 1}, {512, INT_MAX}, {ORVIK_MAX_BLOCK_SIZE + 1, 2}, {INT_MAX, 1},
        {INT_MAX, INT_MAX},          {0, INT_MAX},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << "Orvik_contextNew(" << c.blockSize << ", " << c.voices << ")");
        const allocation_counter::Scope heap;
        EXPECT_EQ(Orvik_contextNew(c.blockSize, c.voices), nullptr);
        EXPECT_EQ(heap.allocations(), 0);
    }
}

// Every parameter call, on every index and on indices next to the range.
double touchEveryParameter(OrvikContext* context, float value)
{
    double sum = 0;
    const int count = Orvik_getParamCount(context);
    for (int index = -2; index <= count + 1; ++index) {
        Orvik_setParameterValue(context, index, value);
        sum += Orvik_getParameterValue(context, index);
        sum += Orvik_getParamMin(context, index) + Orvik_getParamMax(context, index);
        sum += Orvik_getParamInit(context, index);
        const char* path = Orvik_getParamPath(context, index);
        const char* label = Orvik_getParamLabel(context, index);
        sum += (path ? path[0] : 0) + (label ? label[0] : 0);
    }
    sum += Orvik_getParamIndex(context, "/Polyphonic/Voices/Oscillator/volume");
    sum += Orvik_getParamIndex(context, "volume");
    sum += Orvik_getParamIndex(context, "a name no parameter has, longer than any short string");
    return sum;
}

TEST(OrvikPluginTest, AudioThreadCallsAllocateNothing)
{
    std::mt19937 random(3);
    for (const int voices : {1, 16}) {
        constexpr int kBlockSize = 512;
        OrvikContext* context = Orvik_contextNew(kBlockSize, voices);
        ASSERT_NE(context, nullptr);
        Orvik_contextInit(context, 48000);
        const int volume = Orvik_getParamIndex(context, "volume");
        ASSERT_GE(volume, 0);
        // Host buffers for every frame and channel count used below, made
        // before counting: up to 1.5 blocks of 6 channels.
        std::vector<float> noise(kBlockSize * 3 / 2 * 6), input(noise.size()), output(noise.size());
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& s : noise) s = unit(random);

        double sum = 0;
        const allocation_counter::Scope heap;
        for (int round = 0; round < 100; ++round) {
            // Notes on free voices only: a stolen voice is reported on the
            // standard output, which may allocate.
            std::copy(noise.begin(), noise.end(), input.begin());
            const int notes = 1 + round % voices;
            for (int n = 0; n < notes; ++n) Orvik_keyOn(context, 0, 48 + n, 100);
            sum += touchEveryParameter(context, round % 2 ? -12.0f : 500.0f);
            Orvik_setParameterValue(context, volume, -6.0f);
            for (int block = 0; block < 20; ++block) {
                const int frames = std::uniform_int_distribution<int>(0, kBlockSize * 3 / 2)(random);
                const int channels = std::uniform_int_distribution<int>(1, 6)(random);
                float* out = block % 3 == 0 ? input.data() : output.data();  // in place now and then
                Orvik_process(context, input.data(), out, frames, channels);
                sum += out[0];
                if (block == 10) Orvik_keyOff(context, 0, 48, 0);  // a pitch that plays
            }
            Orvik_ctrlChange(context, 0, round % 2 ? 123 : 120, 0);
            Orvik_ctrlChange(context, 0, 64, 127);
            Orvik_allNotesOff(context, false);
            Orvik_process(context, input.data(), output.data(), kBlockSize, 2);
            Orvik_allNotesOff(context, true);  // every voice free for the next round
        }
        EXPECT_EQ(heap.allocations(), 0) << voices << " voices";
        EXPECT_EQ(heap.allocatedBytes(), 0) << voices << " voices";
        EXPECT_NE(sum, 0.0);  // the results are used, so no call is left out
        Orvik_delete(context);
    }
}

}  // namespace
