// Random sequences of the Audio Mixer library's calls, as a careless engine
// or script could make them: up to four effects of either kind at once,
// states of every size an older or newer host fills, any sample rate and
// buffer size, process with 0 to 8 channels on either side, lengths up to
// 9000 frames, in place or not, gaps in the ticks; parameter writes by any
// index with NaN, infinite and huge values; note calls for any instance,
// tick, pitch, velocity and controller, many more than a queue holds.
//
// Beyond what the sanitizers catch, each call is held to the header's
// promises: callbacks return 0, or 1 for a parameter index out of range;
// output stays finite for finite input up to full scale whatever was
// written; output channels an effect has no input for are silent or copies;
// note calls outside 0 .. 127 or 0 .. 63 are refused.
//
// Input: a stream of operations, each an opcode byte and its argument
// bytes; a stream that runs out reads zeros.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "mixer/AudioPluginOrvik.h"
#include "mixer/MixerInterface.h"

using fuzz_support::require;

namespace {

// Past this many frames processed an input's remaining blocks are skipped,
// so that every input runs quickly.
constexpr long long kFrameBudget = 1 << 17;
constexpr int kSlots = 4;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool done() const { return fAt >= fSize; }
    uint8_t byte() { return fAt < fSize ? fData[fAt++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(word()) | static_cast<uint32_t>(word()) << 16; }
    uint64_t u64() { return static_cast<uint64_t>(u32()) | static_cast<uint64_t>(u32()) << 32; }
    float anyFloat()
    {
        static const float kSpecial[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, 0.5f, 1.0f};
        const uint8_t choice = byte();
        if (choice < 64) return kSpecial[choice % 8];
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

struct Slot {
    const UnityAudioEffectDefinition* definition = nullptr;
    UnityAudioEffectState state{};
};

UnityAudioEffectDefinition** definitions(int& count)
{
    UnityAudioEffectDefinition** array = nullptr;
    count = UnityGetAudioEffectDefinitions(&array);
    return array;
}

void create(Slot& slot, Reader& in)
{
    int count = 0;
    UnityAudioEffectDefinition** all = definitions(count);
    slot.definition = all[in.byte() % count];
    slot.state = UnityAudioEffectState{};
    const uint32_t sizes[] = {sizeof(UnityAudioEffectState), 8, 16, 40, 56, 68, 72, 200};
    slot.state.structsize = sizes[in.byte() % 8];
    slot.state.samplerate = in.byte() < 200 ? 48000 : in.u32();
    slot.state.dspbuffersize = in.word();
    slot.state.hostapiversion = in.byte() < 128 ? 0x010402 : in.u32();
    slot.state.currdsptick = in.byte() < 128 ? 0 : in.u64();
    require(slot.definition->create(&slot.state) == 0, "create succeeds");
}

void release(Slot& slot)
{
    if (!slot.definition) return;
    require(slot.definition->release(&slot.state) == 0, "release succeeds");
    slot.definition = nullptr;
}

void process(Slot& slot, Reader& in, long long& budget)
{
    const int length = in.word() % 9001;
    const int inChannels = in.byte() % 9, outChannels = in.byte() % 9;
    const bool inPlace = in.byte() & 1;
    slot.state.currdsptick += in.byte() < 200 ? 0 : in.word();
    if (budget < length) return;
    budget -= length;
    const int channels = inPlace ? std::max(inChannels, outChannels) : 0;
    std::vector<float> input(static_cast<size_t>(length) * static_cast<size_t>(inPlace ? channels : inChannels));
    const uint8_t seed = in.byte();
    for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(static_cast<float>(i * (seed + 1u)) * 0.001f);
    std::vector<float> separate(static_cast<size_t>(length) * static_cast<size_t>(outChannels), 0.0f);
    float* out = inPlace ? input.data() : separate.data();
    require(slot.definition->process(&slot.state, input.data(), out, static_cast<unsigned>(length), inChannels,
                                     outChannels) == 0,
            "process succeeds");
    const bool sameLayout = !inPlace || inChannels == outChannels;
    for (int n = 0; n < length; ++n) {
        for (int c = 0; c < outChannels; ++c) {
            const float sample =
                out[static_cast<size_t>(n) * static_cast<size_t>(outChannels) + static_cast<size_t>(c)];
            require(std::isfinite(sample), "output is finite for finite input");
            if (c >= 2 && (c >= inChannels || !sameLayout))
                require(sample == 0.0f, "channels without input are silent");
        }
    }
    slot.state.currdsptick += static_cast<uint64_t>(length);
}

void setParameter(Slot& slot, Reader& in)
{
    const int index = static_cast<int8_t>(in.byte()) % 8;
    const int result = slot.definition->setfloatparameter(&slot.state, index, in.anyFloat());
    const bool known = index >= 0 && index < static_cast<int>(slot.definition->numparameters);
    require(result == (known ? 0 : 1), "a parameter index out of range returns 1");
}

void getParameter(Slot& slot, Reader& in)
{
    const int index = static_cast<int8_t>(in.byte()) % 8;
    float value = 0.0f;
    char text[2] = {'x', 'x'};
    const uint8_t pointers = in.byte();
    const int result = slot.definition->getfloatparameter(&slot.state, index, pointers & 1 ? &value : nullptr,
                                                          pointers & 2 ? text : nullptr);
    const bool known = index >= 0 && index < static_cast<int>(slot.definition->numparameters);
    require(result == (known ? 0 : 1), "a parameter index out of range returns 1");
    if (known && (pointers & 1)) {
        const UnityAudioParameterDefinition& p = slot.definition->paramdefs[index];
        require(value >= p.min && value <= p.max, "a value read back lies in its range");
    }
    if (known && (pointers & 2)) require(text[0] == '\0' && text[1] == 'x', "only the terminator is written");
    if (slot.definition->getfloatbuffer) {
        float buffer[4];
        const char* names[] = {"Refusals", "", "unknown"};
        slot.definition->getfloatbuffer(&slot.state, names[in.byte() % 3], buffer, in.byte() % 5);
    }
}

void note(const Slot* slots, Reader& in)
{
    const int instance = static_cast<int8_t>(in.byte());
    const int base = in.byte() % kSlots;
    uint64_t tick = slots[base].state.currdsptick + static_cast<int8_t>(in.byte()) * 37;
    if (in.byte() > 240) tick = in.u64();
    const int first = static_cast<int16_t>(in.word()) % 200, second = static_cast<int16_t>(in.word()) % 200;
    const int repeat = 1 + (in.byte() > 250 ? 1100 : in.byte() % 4);
    for (int i = 0; i < repeat; ++i) {
        bool taken = false;
        const auto midi = [](int value) { return value >= 0 && value <= 127; };
        switch (in.byte() % 5) {
            case 0:
                taken = Orvik_mixerKeyOn(instance, tick, first, second);
                if (taken) require(midi(first) && midi(second), "key-on outside MIDI refused");
                break;
            case 1:
                taken = Orvik_mixerKeyOff(instance, tick, first);
                if (taken) require(midi(first), "key-off outside MIDI refused");
                break;
            case 2:
                taken = Orvik_mixerCtrlChange(instance, tick, first, second);
                if (taken) require(midi(first) && midi(second), "controller outside MIDI refused");
                break;
            case 3: {
                const int wheel = first * 83;  // both ends and beyond them
                taken = Orvik_mixerPitchBend(instance, tick, wheel);
                if (taken) require(wheel >= 0 && wheel <= 16383, "a wheel position outside 0 .. 16383 refused");
                break;
            }
            default: taken = Orvik_mixerAllNotesOff(instance, tick, second & 1); break;
        }
        if (taken) require(instance >= 0 && instance <= 63, "an instance outside 0 .. 63 refused");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Slot slots[kSlots];
    long long budget = kFrameBudget;
    while (!in.done()) {
        const uint8_t op = in.byte();
        Slot& slot = slots[(op >> 4) % kSlots];
        switch (op % 7) {
            case 0:
                release(slot);
                create(slot, in);
                break;
            case 1: release(slot); break;
            case 2:
                if (slot.definition) process(slot, in, budget);
                break;
            case 3:
                if (slot.definition) setParameter(slot, in);
                break;
            case 4:
                if (slot.definition) getParameter(slot, in);
                break;
            default: note(slots, in); break;
        }
    }
    for (Slot& slot : slots) release(slot);
    return 0;
}
