#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/AudioChannels.h"
#include "dsp/dsp.h"
#include "gui/APIUI.h"
#include "mixer/HostSettings.h"
#include "mixer/NoteSchedule.h"

class mydsp_poly;
class NoteQueue;
struct InterleavedFrames;

// What every synth effect of the mixer is: the polyphonic voice allocator
// with kVoices voices of one DSP, played by the notes scripts send to its
// Instance number. The effects ("Orvik Synth" over the osc DSP,
// InstrumentEffect over the others) add their parameters and how each
// applies; this plays the notes.
//
// Its output is, to the bit, that of a context made with
// Orvik_contextNew(block, kVoices) around the same DSP given the same
// parameters and events at the same frames, fed 1.0 on both channels while
// the tone is on and the group's input while it is off. Each play call is
// computed in segments, each ending at the next event's frame or after a
// block, whichever comes first; events due at a segment's first frame are
// applied before it, in order.
//
// Instance numbers: the effect takes its number at its first block (and at
// the block after its Instance changes) if no other effect holds it; else it
// receives nothing until the number is free, which it notices at the start
// of a block ("Held Instance" tells which number it holds). Events sent to
// a number while no effect holds it wait in its queue for the next holder
// (NoteQueue says whose events are whose).
class VoicesEffect {
public:
    static constexpr int kVoices = 16;
    // The Instance parameter's range.
    static constexpr float kLowestInstance = 0.0f;
    static constexpr float kHighestInstance = 63.0f;

    // Allocates everything; holds no number until its first block. [any thread]
    VoicesEffect(const HostSettings& settings, std::unique_ptr<dsp> prototype);
    // Gives its number up. [any thread, not during process]
    ~VoicesEffect();
    VoicesEffect(const VoicesEffect&) = delete;
    VoicesEffect& operator=(const VoicesEffect&) = delete;

    // The number held to the Instance range, rounded to the nearest; a NaN
    // changes nothing. Taken at the next block. [any thread, real-time safe]
    float setInstance(float value);

    // Events refused by the queue of its Instance because it was full.
    // [any thread, real-time safe]
    uint64_t refusals() const;
    // The Instance this effect holds, -1 for none (another effect holds the
    // number it is set to). A new number is taken at the next block.
    // [any thread, real-time safe]
    int heldInstance() const;
    // "Refusals": that count; "Held Instance": heldInstance(); in every
    // sample of `buffer`. False for another name. [any thread]
    bool floatBuffer(const char* name, float* buffer, int samples) const;

protected:
    // Computes `length` frames whose first is the engine's sample `tick`,
    // with the parameters as they are. [audio thread, real-time safe]
    void play(uint64_t tick, const InterleavedFrames& frames, int length);

    mydsp_poly& allocator() { return *fAllocator; }
    // The allocator's parameters, as a context's registry holds them.
    APIUI& registry() { return fRegistry; }
    // Tone on: the DSP hears 1.0 on both channels and the other host
    // channels are silenced; off: it hears the host's input.
    void setTone(bool tone) { fTone = tone; }

private:
    void followInstance();
    void holdInstance(int instance);
    void giveUpInstance();
    static bool due(const NoteEvent& event, uint64_t tick, int frame);
    int nextEventFrame(uint64_t tick, int frame, int length) const;
    void applyDueEvents(uint64_t tick, int frame);
    void applyEvent(const NoteEvent& event);
    void computeSegment(const InterleavedFrames& frames, int first, int count);

    std::unique_ptr<mydsp_poly> fAllocator;
    APIUI fRegistry;
    AudioChannels fInputs;
    AudioChannels fOutputs;
    int fBlockSize;
    int fSampleRate;
    bool fTone = true;
    bool fInputsHoldOnes = false;  // the input buffers are all 1.0 (tone on)
    NoteSchedule fSchedule;
    NoteEvent fKept;          // the queue's kept all-notes-off, as last looked at
    bool fKeptWaits = false;  // whether fKept is still to be applied
    // The Instance set, any thread's; the one held, the audio thread's (and
    // create's and release's, which never run beside process).
    std::atomic<int> fWantedInstance{0};
    NoteQueue* fHeld = nullptr;
    std::atomic<int> fHeldInstance{-1};  // fHeld's number, for any thread
};
