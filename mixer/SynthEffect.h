#pragma once
#include <atomic>
#include <memory>

#include "dsp/AudioChannels.h"
#include "gui/APIUI.h"
#include "mixer/EffectParameters.h"
#include "mixer/HostSettings.h"
#include "mixer/NoteSchedule.h"

class mydsp_poly;
class NoteQueue;
struct InterleavedFrames;

// The parameters of "Orvik Synth", one line each:
//   X(identifier, name, unit, description, min, max, default, display scale, display exponent)
// Each is applied at the start of a block by SynthEffect::apply<identifier>.
// The mixer shows them in this order and addresses them by this index: a
// new one goes at the end, so that the others keep theirs. "Release" has a
// frequency slider's exponent, so that the short times a note usually
// wants get most of the slider.
#define ORVIK_SYNTH_PARAMETERS(X)                                                                                      \
    X(Instance, "Instance", "", "Number the note functions address this effect by", 0.0f, 63.0f, 0.0f, 1.0f, 1.0f)     \
    X(Volume, "volume", "dB", "Volume of every voice", -96.0f, 0.0f, -24.0f, 1.0f, 1.0f)                               \
    X(Tone, "Tone", "", "0.5 and above: plain sines; below: the voices ring-modulate the input", 0.0f, 1.0f, 1.0f,     \
      1.0f, 1.0f)                                                                                                      \
    X(Panic, "Panic", "", "1 silences every voice at once, block after block", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f)           \
    X(Release, "Release", "s", "Seconds a released note takes to fall by 60 dB; 0: it sounds on", 0.0f, 10.0f, 0.05f,  \
      1.0f, 3.0f)                                                                                                      \
    X(Velocity, "Velocity", "", "0.5 and above: a note is as loud as its velocity; below: every velocity the same",    \
      0.0f, 1.0f, 1.0f, 1.0f, 1.0f)

// "Orvik Synth": the polyphonic voice allocator with kVoices voices of the
// osc DSP, played by the notes scripts send to its Instance number.
//
// Its output is, to the bit, that of a context made with
// Orvik_contextNew(block, kVoices) given the same parameters and events at
// the same frames, its release time and velocity gain set from "Release"
// and "Velocity", fed 1.0 on both channels while Tone is on and the group's
// input while it is off. Each process call is computed in
// segments, each ending at the next event's frame or after a block,
// whichever comes first; events due at a segment's first frame are applied
// before it, in order.
//
// Instance numbers: the effect takes its number at its first block (and at
// the block after its Instance changes) if no other effect holds it; else it
// receives nothing until the number is free, which it notices at the start
// of a block ("Held Instance" tells which number it holds). Events sent to
// a number while no effect holds it wait in its queue for the next holder
// (NoteQueue says whose events are whose).
class SynthEffect {
public:
    enum Parameter {
#define ORVIK_PARAMETER_INDEX(id, ...) k##id,
        ORVIK_SYNTH_PARAMETERS(ORVIK_PARAMETER_INDEX)
#undef ORVIK_PARAMETER_INDEX
            kParameterCount
    };
    static UnityAudioParameterDefinition sDefinitions[kParameterCount];
    static constexpr const char* kName = "Orvik Synth";
    static constexpr int kVoices = 16;

    // Allocates everything; holds no number until its first block. [any thread]
    explicit SynthEffect(const HostSettings& settings);
    // Gives its number up. [any thread, not during process]
    ~SynthEffect();
    SynthEffect(const SynthEffect&) = delete;
    SynthEffect& operator=(const SynthEffect&) = delete;

    // Computes `length` frames whose first is the engine's sample `tick`.
    // [audio thread, real-time safe]
    void process(uint64_t tick, const InterleavedFrames& frames, int length);

    // Sets a parameter for the next block. False for an index out of
    // range. [any thread, real-time safe]
    bool setParameter(int index, float value);
    using parameters_type = EffectParameters<kParameterCount>;
    parameters_type& parameters()
    {
        return fParameters;
    }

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

private:
#define ORVIK_PARAMETER_APPLY(id, ...) void apply##id(float value);
    ORVIK_SYNTH_PARAMETERS(ORVIK_PARAMETER_APPLY)
#undef ORVIK_PARAMETER_APPLY
    void apply(int parameter, float value);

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
    int fVolumeIndex;
    int fPanicIndex;
    bool fTone = true;
    bool fInputsHoldOnes = false;  // the input buffers are all 1.0 (Tone on)
    NoteSchedule fSchedule;
    NoteEvent fKept;          // the queue's kept all-notes-off, as last looked at
    bool fKeptWaits = false;  // whether fKept is still to be applied
    // The Instance set, any thread's; the one held, the audio thread's (and
    // create's and release's, which never run beside process).
    std::atomic<int> fWantedInstance{0};
    NoteQueue* fHeld = nullptr;
    std::atomic<int> fHeldInstance{-1};  // fHeld's number, for any thread
    EffectParameters<kParameterCount> fParameters{sDefinitions};
};
