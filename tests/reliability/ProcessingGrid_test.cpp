// Every sample rate with every block size, one voice and eight, notes on and
// noise in: what comes out is finite and never subnormal, and nothing is
// written past the host's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reliability/HostSession.h"

namespace {

using namespace host_session;

struct SampleCensus {
    long long samples = 0;
    long long nonFinite = 0;
    long long subnormal = 0;
    float peak = 0.0f;

    void add(const float* data, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            switch (std::fpclassify(data[i])) {
                case FP_NAN:
                case FP_INFINITE: ++nonFinite; break;
                case FP_SUBNORMAL: ++subnormal; break;
                default: peak = std::max(peak, std::fabs(data[i])); break;
            }
        }
        samples += static_cast<long long>(count);
    }
};

// The in-range values a host may set, cell by cell.
const float kVolumes[] = {-96.0f, -24.0f, 0.0f};
const float kFrequencies[] = {20.0f, 1000.0f, 24000.0f};

TEST(ProcessingGridTest, FiniteOutputAndIntactCanaries)
{
    const std::vector<GridCell> grid = processingGrid();
    SampleCensus total;
    int cellIndex = 0;
    for (const GridCell& cell : grid) {
        SCOPED_TRACE(testing::Message() << cell.rate << " Hz, block " << cell.blockSize << ", " << cell.voices
                                        << " voices");
        Context context = makeContext(cell.blockSize, cell.voices, cell.rate);
        OrvikContext* c = context.get();
        // From the lowest MIDI note to the highest, above Nyquist at 8 kHz.
        for (int v = 0; v < cell.voices; ++v) Orvik_keyOn(c, 0, v * 127 / std::max(cell.voices - 1, 1), 100);
        Orvik_setParameterValue(c, Orvik_getParamIndex(c, "volume"), kVolumes[cellIndex % 3]);
        // One voice: the frequency slider is the voice's own, after its key-on.
        if (cell.voices == 1) Orvik_setParameterValue(c, Orvik_getParamIndex(c, "freq"), kFrequencies[cellIndex % 3]);

        const size_t samples = static_cast<size_t>(cell.blockSize) * 2;
        GuardedBuffer input(samples), output(samples);
        Noise noise(static_cast<uint32_t>(cellIndex) + 1u);
        SampleCensus census;
        const int blocks = blocksPerCell(cell.blockSize);
        for (int b = 0; b < blocks; ++b) {
            noise.fill(input.data(), samples);
            Orvik_process(c, input.data(), output.data(), cell.blockSize, 2);
            census.add(output.data(), samples);
            if (b == blocks / 2) {
                // A host moving the volume while the notes play.
                Orvik_setParameterValue(c, Orvik_getParamIndex(c, "volume"), kVolumes[(cellIndex + 1) % 3]);
            }
        }
        EXPECT_EQ(census.nonFinite, 0);
        EXPECT_EQ(census.subnormal, 0);
        EXPECT_GT(census.peak, 0.0f) << "the notes must be heard";
        EXPECT_TRUE(input.canaryIntact());
        EXPECT_TRUE(output.canaryIntact());

        // The same context seen by a host with 1 to 8 channels that hands
        // over one frame more than the block size: the frame past the block
        // is left alone and the canaries hold.
        const int channels = 1 + cellIndex % 8;
        const size_t wide = static_cast<size_t>(cell.blockSize + 1) * channels;
        GuardedBuffer wideInput(wide), wideOutput(wide);
        noise.fill(wideInput.data(), wide);
        std::fill_n(wideOutput.data(), wide, 0.25f);
        Orvik_process(c, wideInput.data(), wideOutput.data(), cell.blockSize + 1, channels);
        census.add(wideOutput.data(), wide - channels);
        for (size_t i = wide - channels; i < wide; ++i) EXPECT_EQ(wideOutput[i], 0.25f) << "sample " << i;
        EXPECT_TRUE(wideInput.canaryIntact());
        EXPECT_TRUE(wideOutput.canaryIntact());
        EXPECT_EQ(census.nonFinite, 0);

        total.samples += census.samples;
        total.nonFinite += census.nonFinite;
        total.subnormal += census.subnormal;
        ++cellIndex;
    }
    reportFigure("grid_cells", cellIndex);
    reportFigure("grid_output_samples", total.samples);
    reportFigure("grid_non_finite_samples", total.nonFinite);
    reportFigure("grid_subnormal_samples", total.subnormal);
}

}  // namespace
