#pragma once
// What the reliability suites share: contexts owned by a smart pointer, host
// buffers with a canary after them, a reproducible noise source, the
// processing grid, and the line format in which a suite reports a figure
// for the reliability summary.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "plugin/OrvikPlugin.h"

namespace host_session {

struct ContextDeleter {
    void operator()(OrvikContext* context) const { Orvik_delete(context); }
};
using Context = std::unique_ptr<OrvikContext, ContextDeleter>;

inline Context makeContext(int blockSize, int voices, int rate)
{
    Context context(Orvik_contextNew(blockSize, voices));
    Orvik_contextInit(context.get(), rate);
    return context;
}

// Uniform noise in [-1, 1) with 24-bit resolution: finite, never subnormal,
// and the same sequence for the same seed on every platform.
class Noise {
public:
    explicit Noise(uint32_t seed) : fState(seed) {}
    float next()
    {
        fState = fState * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(fState >> 8) - (1 << 23)) * (1.0f / (1 << 23));
    }
    void fill(float* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i) samples[i] = next();
    }

private:
    uint32_t fState;
};

// An interleaved host buffer followed by canary samples whose bit pattern
// (a signalling-NaN payload no computation produces) must survive every
// call: the library may write the buffer, never past it.
class GuardedBuffer {
public:
    static constexpr size_t kCanarySamples = 16;
    static constexpr uint32_t kCanaryBits = 0x7fa5c3e1u;

    explicit GuardedBuffer(size_t samples) : fSamples(samples), fStorage(samples + kCanarySamples)
    {
        for (size_t i = samples; i < fStorage.size(); ++i) std::memcpy(&fStorage[i], &kCanaryBits, sizeof kCanaryBits);
    }

    float* data() { return fStorage.data(); }
    size_t size() const { return fSamples; }
    float& operator[](size_t i) { return fStorage[i]; }

    bool canaryIntact() const
    {
        for (size_t i = fSamples; i < fStorage.size(); ++i) {
            uint32_t bits;
            std::memcpy(&bits, &fStorage[i], sizeof bits);
            if (bits != kCanaryBits) return false;
        }
        return true;
    }

private:
    size_t fSamples;
    std::vector<float> fStorage;
};

// The grid every audio-path suite runs: each sample rate with each block
// size, with one voice, eight and sixty-four.
struct GridCell {
    int rate;
    int blockSize;
    int voices;
};

inline std::vector<GridCell> processingGrid()
{
    std::vector<GridCell> cells;
    for (int rate : {8000, 22050, 44100, 96000, 192000, 768000}) {
        for (int blockSize : {1, 17, 64, 1024, 4096, 8192, 16384}) {
            for (int voices : {1, 8, 64}) cells.push_back({rate, blockSize, voices});
        }
    }
    return cells;
}

// Enough blocks per cell for the smoothers to settle and, with block size
// 1, for thousands of calls.
inline int blocksPerCell(int blockSize)
{
    const int frames = 4096;
    return blockSize >= frames ? 4 : frames / blockSize;
}

// One figure for the reliability summary: "ORVIK_FIGURE <name> <value>".
inline void reportFigure(const char* name, long long value)
{
    std::printf("ORVIK_FIGURE %s %lld\n", name, value);
    std::fflush(stdout);
}

}  // namespace host_session
