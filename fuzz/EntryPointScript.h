#pragma once
// The byte form of a sequence of entry-point calls, read by the entry-point
// fuzzer and written by the seed generator.
//
// A script is a series of operations; each is one opcode byte (taken modulo
// the number of operations) followed by its arguments. Most arguments are
// one selector byte: below kRaw it picks from the table of values worth
// trying, from kRaw up it says a raw value follows. A script that ends
// early reads zeros, so every byte string is a valid script.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace entry_point_script {

enum Op : uint8_t {
    kNew,          // slot, block size, voices
    kInit,         // slot, rate
    kProcess,      // slot, frames, channels, buffer mode, [constant]
    kDelete,       // slot
    kSetParam,     // slot, index, value
    kReadParams,   // slot: every getter over indices -2 … count + 1
    kKeyOn,        // slot, pitch, velocity
    kKeyOff,       // slot, pitch
    kCtrlChange,   // slot, controller, value
    kAllNotesOff,  // slot, hard
    kQuery,        // slot, name
    kSustain,      // slot, on
    kPitchWheel,   // slot, wheel position
    kBendRange,    // slot, semitones
    kOpCount
};

// Context slots; the last one always holds a null context.
constexpr int kSlots = 4;
constexpr uint8_t kNullSlot = kSlots;

// Selector bytes from kRaw up announce a raw value.
constexpr uint8_t kRaw = 0xF0;

constexpr int kBlockSizes[] = {1, 17, 64, 4096, 8192, 16384, 0, -1, 2, 127, 1000, 4097};
constexpr int kVoiceCounts[] = {1, 2, 8, 3, 4, 16, 0, -1};
constexpr int kRates[] = {1,
                          8000,
                          22050,
                          44100,
                          48000,
                          96000,
                          192000,
                          768000,
                          0,
                          -1,
                          11025,
                          32000,
                          std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max()};
// Frame counts relative to the context's block size B.
enum FrameChoice : uint8_t {
    kZero,
    kOne,
    kBlockLess1,
    kBlock,
    kBlockPlus1,
    kTwoBlocks,
    kSeventeen,
    k4096,
    kFrameChoices
};
constexpr int kSpecialPitches[] = {
    -1, -2, -3, 128, 1000, -1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1500, -1500};
constexpr int kControllers[] = {120, 123, 64, 0, 1, 7, 127, -1, 119, 121, 122, 124};
constexpr int kWheelPositions[] = {8192, 0, 16383, 8191, 8193, 4096, 12288, 1, -1, 16384, 100000, -100000};
// Semitones; a raw selector gives any float's bits.
constexpr float kBendRanges[] = {2.0f, 0.0f, 12.0f, 96.0f, 97.0f, 0.5f, -1.0f, -0.0f, 1e-30f, 1e30f};
// Parameter values relative to the parameter's range, then fixed ones.
enum ValueChoice : uint8_t {
    kValueMin,
    kValueMax,
    kValueInit,
    kValueMid,
    kBelowMin,
    kAboveMax,
    kPanicValue,
    kNaN,
    kInf,
    kMinusInf,
    kMinusZero,
    kDenormal,
    kHuge,
    kValueChoices
};

// Buffer mode bits of kProcess.
constexpr uint8_t kInPlace = 1;        // input and output are one buffer
constexpr uint8_t kNullWhenEmpty = 2;  // a buffer of no samples is passed as null
constexpr uint8_t kInputShift = 2;     // bits 2-4: what the input holds
enum InputKind : uint8_t { kSilence, kNoise, kConstant, kNonFinite, kLoud, kInputKinds };

class ScriptReader {
public:
    ScriptReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

    bool done() const { return fPosition >= fSize; }
    uint8_t u8() { return fPosition < fSize ? fData[fPosition++] : 0; }
    int32_t i32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        int32_t result;
        std::memcpy(&result, &v, sizeof result);
        return result;
    }
    float f32()
    {
        const int32_t bits = i32();
        float result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }
    // A table value, or the raw int the selector announces.
    template <size_t N>
    int pick(const int (&table)[N])
    {
        const uint8_t selector = u8();
        return selector >= kRaw ? i32() : table[selector % N];
    }
    // A float from the table, or the raw bits the selector announces.
    template <size_t N>
    float pickFloat(const float (&table)[N])
    {
        const uint8_t selector = u8();
        return selector >= kRaw ? f32() : table[selector % N];
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
};

class ScriptWriter {
public:
    ScriptWriter& u8(uint8_t v)
    {
        fBytes.push_back(v);
        return *this;
    }
    ScriptWriter& i32(int32_t v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    ScriptWriter& raw(int32_t v) { return u8(kRaw).i32(v); }
    ScriptWriter& op(Op o, uint8_t slot) { return u8(o).u8(slot); }

    // Selector bytes for table entries.
    template <size_t N>
    static uint8_t indexOf(const int (&table)[N], int value)
    {
        for (size_t i = 0; i < N; ++i) {
            if (table[i] == value) return static_cast<uint8_t>(i);
        }
        return 0;
    }

    const std::vector<uint8_t>& bytes() const { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

}  // namespace entry_point_script
