// Random sequences of entry-point calls with arbitrary arguments, as a
// careless or hostile host could make them: up to four contexts at once
// plus the null context, block sizes, rates, frame and channel counts,
// notes, controllers and parameter indices in and out of range, NaN and
// infinite values. The script format is in EntryPointScript.h; run the
// fuzzer on one input file to replay it, with ORVIK_FUZZ_TRACE set to see
// the calls it makes.
//
// Beyond what the sanitizers catch, each call is held to the header's
// promises: values written by index read back bit for bit, indices out of
// range read 0, output past the processed frames and host channels past
// the DSP's are left alone or zeroed, output stays finite for finite input
// whatever values and notes were sent (input up to full scale once the
// volume was set above its maximum), and at the end of every script each
// initialised context, its values put back in range, sounds a new note.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/EntryPointScript.h"
#include "fuzz/FuzzSupport.h"
#include "plugin/OrvikPlugin.h"

using namespace entry_point_script;
using fuzz_support::require;

namespace {

// Written into output samples the library must not touch; a signalling-NaN
// payload that no computation produces.
constexpr uint32_t kUntouchedBits = 0x7fa5c3e1u;

// Processing is cheap, but not that cheap: past this many voice-frames an
// input's remaining blocks are skipped, so every input runs quickly.
constexpr long long kVoiceFrameBudget = 1 << 18;

struct Slot {
    OrvikContext* context = nullptr;
    int blockSize = 0;
    int voices = 0;
    int rate = 0;
    bool initialised = false;
    // The volume was set above its maximum since the last init: a gain that
    // large times an input far beyond full scale may leave the float range.
    bool loud = false;
};

// Samples are compared where they lie, by reference: on 32-bit x86 a float
// passed or returned by value may travel through the x87 unit, which turns
// a signalling NaN quiet.
bool sameBits(const float& a, const float& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool untouched(const float& sample)
{
    return std::memcmp(&sample, &kUntouchedBits, sizeof sample) == 0;
}

void fillUntouched(std::vector<float>& samples)
{
    for (float& sample : samples) std::memcpy(&sample, &kUntouchedBits, sizeof sample);
}

// A value read back through a function's result: the same bits, except that
// where results come back in an x87 register a signalling NaN comes back
// quiet, its payload otherwise kept.
bool sameReadBack(float read, const float& written)
{
    uint32_t a, b;
    std::memcpy(&a, &read, sizeof a);
    std::memcpy(&b, &written, sizeof b);
    constexpr uint32_t kQuietBit = 0x00400000u;
    return a == b || (std::isnan(written) && (a | kQuietBit) == (b | kQuietBit));
}

class ScriptRunner {
public:
    ScriptRunner(const uint8_t* data, size_t size) : fIn(data, size) {}

    ~ScriptRunner()
    {
        for (Slot& slot : fSlots) Orvik_delete(slot.context);
    }

    void run()
    {
        while (!fIn.done()) step();
        for (Slot& slot : fSlots) recover(slot);
    }

private:
    template <typename... Args>
    void trace(const char* format, Args... args)
    {
        if (!fuzz_support::tracing()) return;
        std::fprintf(stderr, "%4d  ", fStep);
        std::fprintf(stderr, format, args...);
        std::fputc('\n', stderr);
    }

    // The slot an operation names; the null slot is a scratch slot whose
    // context stays null.
    Slot& slot(uint8_t selector, int& number)
    {
        number = selector % (kSlots + 1);
        if (number == kNullSlot) {
            fNull = Slot();
            return fNull;
        }
        return fSlots[number];
    }

    void step()
    {
        ++fStep;
        const Op op = static_cast<Op>(fIn.u8() % kOpCount);
        int n = 0;
        Slot& s = slot(fIn.u8(), n);
        switch (op) {
            case kNew: create(s, n); break;
            case kInit: init(s, n); break;
            case kProcess: process(s, n); break;
            case kDelete:
                trace("Orvik_delete(ctx%d)", n);
                Orvik_delete(s.context);
                s = Slot();
                break;
            case kSetParam: setParam(s, n); break;
            case kReadParams: readParams(s, n); break;
            case kKeyOn: keyOn(s, n); break;
            case kKeyOff: {
                const int pitch = pitchArgument();
                trace("Orvik_keyOff(ctx%d, 0, %d, 0)", n, pitch);
                Orvik_keyOff(s.context, 0, pitch, 0);
                break;
            }
            case kCtrlChange: {
                const int controller = fIn.pick(kControllers);
                const int value = fIn.u8();
                trace("Orvik_ctrlChange(ctx%d, 0, %d, %d)", n, controller, value);
                Orvik_ctrlChange(s.context, 0, controller, value);
                break;
            }
            case kAllNotesOff: {
                const bool hard = fIn.u8() & 1;
                trace("Orvik_allNotesOff(ctx%d, %d)", n, hard);
                Orvik_allNotesOff(s.context, hard);
                break;
            }
            case kQuery: query(s, n); break;
            case kSustain: {
                const bool on = fIn.u8() & 1;
                trace("Orvik_setSustainPedal(ctx%d, %d)", n, on);
                Orvik_setSustainPedal(s.context, on);
                break;
            }
            case kPitchWheel: {
                const int wheel = fIn.pick(kWheelPositions);
                trace("Orvik_pitchWheel(ctx%d, 0, %d)", n, wheel);
                Orvik_pitchWheel(s.context, 0, wheel);
                break;
            }
            case kBendRange: {
                const float semitones = fIn.pickFloat(kBendRanges);
                trace("Orvik_setPitchBendRange(ctx%d, %g)", n, static_cast<double>(semitones));
                Orvik_setPitchBendRange(s.context, semitones);
                break;
            }
            case kOpCount: break;
        }
    }

    void create(Slot& s, int n)
    {
        int blockSize = fIn.pick(kBlockSizes);
        int voices = fIn.pick(kVoiceCounts);
        // Raw values are folded into what a test machine can hold.
        if (blockSize < -16 || blockSize > 65536)
            blockSize = static_cast<int>(static_cast<uint32_t>(blockSize) % 65553u) - 16;
        if (voices < -1 || voices > 32) voices = static_cast<int>(static_cast<uint32_t>(voices) % 34u) - 1;
        Orvik_delete(s.context);
        trace("ctx%d = Orvik_contextNew(%d, %d)", n, blockSize, voices);
        s = Slot();
        s.context = Orvik_contextNew(blockSize, voices);
        require(s.context != nullptr, "a context is created");
        s.blockSize = blockSize;
        s.voices = voices < 1 ? 1 : voices;
        require(Orvik_getSampleRate(s.context) == 0, "the rate is 0 before init");
        require(Orvik_getParamCount(s.context) == (s.voices == 1 ? 2 : 3), "the parameter count follows the voices");
        if (n == kNullSlot) {
            Orvik_delete(s.context);
            s = Slot();
        }
    }

    void init(Slot& s, int n)
    {
        const int rate = fIn.pick(kRates);
        trace("Orvik_contextInit(ctx%d, %d)", n, rate);
        Orvik_contextInit(s.context, rate);
        if (!s.context) return;
        s.rate = rate;
        s.initialised = true;
        s.loud = false;  // every control and signal state starts afresh
        require(Orvik_getSampleRate(s.context) == rate, "the rate reads back");
    }

    int frameArgument(const Slot& s)
    {
        const uint8_t selector = fIn.u8();
        if (selector >= kRaw) {
            const int raw = fIn.i32();
            return raw < -2 || raw > 40000 ? static_cast<int>(static_cast<uint32_t>(raw) % 40003u) - 2 : raw;
        }
        const int block = s.blockSize > 0 ? s.blockSize : 0;
        switch (selector % kFrameChoices) {
            case kZero: return 0;
            case kOne: return 1;
            case kBlockLess1: return block > 0 ? block - 1 : 0;
            case kBlock: return block;
            case kBlockPlus1: return block + 1;
            case kTwoBlocks: return 2 * block;
            case kSeventeen: return 17;
            default: return 4096;
        }
    }

    // Fills the input; returns whether every sample is finite and small
    // enough that a sum over every voice stays finite, and sets `fullScale`
    // when no sample's magnitude is above 1.
    bool fillInput(std::vector<float>& input, InputKind kind, float constant, bool& fullScale)
    {
        static const float kNonFiniteValues[] = {NAN, INFINITY, -INFINITY, 0.5f};
        uint32_t noise = static_cast<uint32_t>(fStep) * 2654435761u;
        for (size_t i = 0; i < input.size(); ++i) {
            switch (kind) {
                case kSilence: input[i] = 0.0f; break;
                case kNoise:
                    noise = noise * 1664525u + 1013904223u;
                    input[i] = static_cast<float>(static_cast<int32_t>(noise)) * 4.656613e-10f;
                    break;
                case kConstant: input[i] = constant; break;
                case kNonFinite: input[i] = kNonFiniteValues[i % 4]; break;
                default: input[i] = i % 2 ? 1e30f : -1e30f; break;
            }
        }
        fullScale =
            kind == kSilence || kind == kNoise || (kind == kConstant && std::fabs(constant) <= 1.0f) || input.empty();
        if (kind == kNonFinite && !input.empty()) return false;
        if (kind == kConstant) return std::isfinite(constant) && std::fabs(constant) <= 1e30f;
        return true;
    }

    void process(Slot& s, int n)
    {
        const int frames = frameArgument(s);
        const int channels = static_cast<int>(fIn.u8() % 10) - 1;
        const uint8_t mode = fIn.u8();
        const auto kind = static_cast<InputKind>(((mode >> kInputShift) & 7) % kInputKinds);
        const float constant = kind == kConstant ? fIn.f32() : 0.0f;

        const bool valid = frames >= 0 && channels >= 0;
        const int processed = s.context && valid && s.blockSize > 0 ? std::min(frames, s.blockSize) : 0;
        fVoiceFrames += static_cast<long long>(processed) * (s.voices > 0 ? s.voices : 1);
        if (fVoiceFrames > kVoiceFrameBudget) return;

        const size_t samples = valid ? static_cast<size_t>(frames) * static_cast<size_t>(channels) : 0;
        std::vector<float> input(samples), output(samples);
        fillUntouched(output);
        bool fullScale = false;
        const bool finiteInput = fillInput(input, kind, constant, fullScale);
        const std::vector<float> sent = input;
        const bool inPlace = mode & kInPlace;
        float* in = input.data();
        float* out = inPlace ? input.data() : output.data();
        if (!valid || (samples == 0 && (mode & kNullWhenEmpty))) in = out = nullptr;
        trace("Orvik_process(ctx%d, in, %s, %d, %d)  /* input kind %d, %zu samples */", n, inPlace ? "in" : "out",
              frames, channels, kind, samples);
        Orvik_process(s.context, in, out, frames, channels);
        if (!out) return;

        const std::vector<float>& result = inPlace ? input : output;
        const size_t written = static_cast<size_t>(processed) * static_cast<size_t>(channels);
        for (size_t i = written; i < samples; ++i) {
            require(inPlace ? sameBits(result[i], sent[i]) : untouched(result[i]),
                    "frames past the block size are left alone");
        }
        const bool guaranteedFinite = finiteInput && (fullScale || !s.loud);
        for (size_t i = 0; i < written; ++i) {
            const size_t channel = i % static_cast<size_t>(channels);
            if (channel >= 2)
                require(result[i] == 0.0f && !std::signbit(result[i]), "host channels past the DSP's are zeroed");
            if (guaranteedFinite)
                require(std::isfinite(result[i]), "finite input gives finite output, whatever the values and notes");
        }
    }

    float valueArgument(OrvikContext* c, int index)
    {
        const uint8_t selector = fIn.u8();
        if (selector >= kRaw) return fIn.f32();
        const float min = Orvik_getParamMin(c, index), max = Orvik_getParamMax(c, index);
        switch (selector % kValueChoices) {
            case kValueMin: return min;
            case kValueMax: return max;
            case kValueInit: return Orvik_getParamInit(c, index);
            case kValueMid: return 0.5f * (min + max);
            case kBelowMin: return min - 1.0f;
            case kAboveMax: return max + 1000.0f;
            case kPanicValue: return 1.0f;
            case kNaN: return NAN;
            case kInf: return INFINITY;
            case kMinusInf: return -INFINITY;
            case kMinusZero: return -0.0f;
            case kDenormal: return 1e-40f;
            default: return 3e38f;
        }
    }

    void setParam(Slot& s, int n)
    {
        const uint8_t selector = fIn.u8();
        const int index = selector >= kRaw ? fIn.i32() : static_cast<int>(selector % 8) - 2;
        const float value = valueArgument(s.context, index);
        trace("Orvik_setParameterValue(ctx%d, %d, %.9g)", n, index, static_cast<double>(value));
        Orvik_setParameterValue(s.context, index, value);
        if (!s.context) return;
        const bool inRange = index >= 0 && index < Orvik_getParamCount(s.context);
        if (inRange) {
            require(sameReadBack(Orvik_getParameterValue(s.context, index), value),
                    "a written value reads back unchanged");
            const bool volume = std::string(Orvik_getParamLabel(s.context, index)) == "volume";
            if (volume && value > Orvik_getParamMax(s.context, index)) s.loud = true;
        } else {
            require(Orvik_getParameterValue(s.context, index) == 0.0f, "an index out of range reads 0");
        }
    }

    // The parameter table of the osc DSP, as the header promises it.
    void readParams(Slot& s, int n)
    {
        trace("read every parameter of ctx%d", n);
        OrvikContext* c = s.context;
        const int count = Orvik_getParamCount(c);
        for (int i = -2; i <= count + 1; ++i) {
            const float value = Orvik_getParameterValue(c, i), min = Orvik_getParamMin(c, i),
                        max = Orvik_getParamMax(c, i), initial = Orvik_getParamInit(c, i);
            const char* path = Orvik_getParamPath(c, i);
            const char* label = Orvik_getParamLabel(c, i);
            if (i < 0 || i >= count) {
                require(value == 0.0f && min == 0.0f && max == 0.0f && initial == 0.0f, "absent parameters read 0");
                require(!path && !label, "absent parameters have no path or label");
                continue;
            }
            require(path && label, "parameters have a path and a label");
            require(Orvik_getParamIndex(c, path) == i, "a path finds its parameter");
            const std::string name = label;
            if (name == "freq")
                require(min == 20.0f && max == 24000.0f && initial == 1000.0f, "the freq range");
            else if (name == "volume")
                require(min == -96.0f && max == 0.0f && initial == -24.0f, "the volume range");
            else
                require(name == "Panic" && min == 0.0f && max == 1.0f && initial == 0.0f, "the Panic range");
        }
        require(Orvik_getNumInputChannels(c) == (c ? 2 : 0), "two inputs");
        require(Orvik_getNumOutputChannels(c) == (c ? 2 : 0), "two outputs");
    }

    int pitchArgument()
    {
        const uint8_t selector = fIn.u8();
        if (selector < 128) return selector;
        if (selector >= kRaw) return fIn.i32();
        return kSpecialPitches[selector % std::size(kSpecialPitches)];
    }

    void keyOn(Slot& s, int n)
    {
        const int pitch = pitchArgument();
        const uint8_t selector = fIn.u8();
        const int velocity = selector >= kRaw ? fIn.i32() : selector;
        trace("Orvik_keyOn(ctx%d, 0, %d, %d)", n, pitch, velocity);
        Orvik_keyOn(s.context, 0, pitch, velocity);
    }

    // Whatever the script did, once every value is back at its initial
    // value a new note on an initialised context is heard at once, and
    // finite: nothing the script wrote has poisoned a voice for good.
    void recover(Slot& s)
    {
        if (!s.context || !s.initialised || s.blockSize < 64) return;
        OrvikContext* c = s.context;
        for (int i = 0; i < Orvik_getParamCount(c); ++i) Orvik_setParameterValue(c, i, Orvik_getParamInit(c, i));
        Orvik_allNotesOff(c, true);
        Orvik_keyOn(c, 0, 69, 127);
        std::vector<float> buffer(64 * 2, 0.5f);
        Orvik_process(c, buffer.data(), buffer.data(), 64, 2);
        float peak = 0.0f;
        for (float sample : buffer) {
            require(std::isfinite(sample), "a note after the values are back in range is finite");
            peak = std::max(peak, std::fabs(sample));
        }
        require(peak > 0.0f, "a note after the values are back in range is heard");
    }

    void query(Slot& s, int n)
    {
        const uint8_t kind = fIn.u8() % 4;
        std::string text;
        const char* name = nullptr;
        if (kind == 1) name = "volume";
        if (kind == 2) name = Orvik_getParamPath(s.context, 1);
        if (kind == 3) {
            for (int length = fIn.u8() % 32; length > 0; --length) text += static_cast<char>(fIn.u8());
            name = text.c_str();
        }
        trace("Orvik_getParamIndex(ctx%d, %s%s%s)", n, name ? "\"" : "", name ? name : "NULL", name ? "\"" : "");
        const int index = Orvik_getParamIndex(s.context, name);
        require(index >= -1 && index < Orvik_getParamCount(s.context), "a name gives an index or -1");
        if (!name || !s.context) require(index == -1, "no name or no context gives -1");
        if (kind == 1 && s.context) require(index == (s.voices == 1 ? 1 : 2), "volume is found");
        (void)Orvik_getSampleRate(s.context);
    }

    ScriptReader fIn;
    Slot fSlots[kSlots];
    Slot fNull;
    int fStep = 0;
    long long fVoiceFrames = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::silenceLibraryStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptRunner(data, size).run();
    return 0;
}
