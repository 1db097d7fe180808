#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "dsp/Mix.h"
#include "dsp/dsp_lanes.h"
#include "poly/PitchBend.h"
#include "poly/dsp_poly.h"
#include "poly/dsp_voice_group.h"

class dsp_voice;

// Plays a monophonic DSP polyphonically on a fixed set of voices, each a
// clone of the prototype. A key-on takes the first free voice, else the
// oldest releasing voice, else the oldest playing one. compute sums every
// sounding voice into the outputs and frees a released voice once its fade
// out has run its course, or, without one, once its peak falls below
// kReleaseLevel. Only releasing voices without a fade have their peaks
// measured: nothing reads another's, and measuring every sample of every
// voice costs more than adding them into the mix.
//
// With two or more voices the controls it describes are the group's: at the
// start of each compute, group values that changed are copied into every
// voice and a "Panic" set to 1 frees every voice. Nothing on the compute
// path allocates.
class mydsp_poly : public dsp_voice_group, public dsp_poly {
public:
    // Frames one voice is computed into before it is summed; longer blocks
    // are computed in slices of this size.
    static constexpr int kMixBufferFrames = 4096;
    // A releasing voice without a fade whose peak is below this, over
    // calls of kLevelFrames frames or more, is free again.
    static constexpr double kReleaseLevel = 0.0005;
    // Frames a releasing voice's peak is judged over at least: the
    // shortest buffer Unity's latency settings give ("Best latency"), so
    // that blocks of that length and longer are each judged on their own,
    // as they always were, and a few frames near a zero crossing of a low
    // note never are.
    static constexpr int kLevelFrames = 256;

    // Takes ownership of `prototype`. `voices` below 1 is taken as 1.
    // `control`: only sounding voices are computed; `group`: the voices'
    // own controls stay out of the description.
    mydsp_poly(dsp* prototype, int voices, bool control = false, bool group = true);
    // The same; a constructor that throws (out of memory) has deleted the
    // prototype and everything else it made.
    mydsp_poly(std::unique_ptr<dsp> prototype, int voices, bool control = false, bool group = true);
    // Mix buffers, then the prototype; then the voices, the group DSP and
    // the observers.
    ~mydsp_poly() override;

    void buildUserInterface(UI* ui) override { dsp_voice_group::buildUserInterface(ui); }
    void init(int sample_rate) override;
    void instanceInit(int sample_rate) override;
    void instanceConstants(int sample_rate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    dsp* clone() override;
    void compute(int count, float** inputs, float** outputs) override;
    void compute(double /*date_usec*/, int count, float** inputs, float** outputs) override
    {
        compute(count, inputs, outputs);
    }

    void setGroup(bool group) override { fGroupControl = group; }
    bool getGroup() override { return fGroupControl; }

    // The dated forms stay visible beside the plain ones overridden here.
    using midi::chanPress;
    using midi::ctrlChange;
    using midi::ctrlChange14bits;
    using midi::keyOff;
    using midi::keyOn;
    using midi::keyPress;
    using midi::pitchWheel;
    using midi::progChange;
    // With the sustain pedal down, a key-on of a pitch that only the pedal
    // holds takes that voice again (the oldest such), as a fresh note.
    MapUI* keyOn(int channel, int pitch, int velocity) override;
    // With the sustain pedal down, the key-off is held: the oldest voice
    // whose key is down on that pitch sounds on until the pedal is lifted.
    void keyOff(int channel, int pitch, int velocity) override;
    // Sets the wheel (0 .. 16383, 8192 centre; beyond taken as the nearer
    // end) and bends every sounding voice by it (see setPitchBendRange).
    void pitchWheel(int channel, int wheel) override;
    // Controllers 120 (all sound off) and 123 (all notes off) release every
    // voice, those the pedal holds too; with the sustain pedal on,
    // controller 64 presses it (64 and above) or lifts it, releasing the
    // voices it holds. Every other controller does nothing.
    void ctrlChange(int channel, int controller, int value) override;
    void progChange(int, int) override {}
    void keyPress(int, int, int) override {}
    void chanPress(int, int) override {}
    void ctrlChange14bits(int, int, int) override {}

    // Hands out a voice and returns its index, or dsp_voice::kNoVoice.
    int getFreeVoice();
    // Closes every voice's gates: hard frees them at once, soft lets the
    // sounding ones release.
    void allNotesOff(bool hard = false);
    // The "Panic" callback: a value of exactly 1 frees every voice.
    static void panic(float value, void* allocator);

    // The allocator's diagnostic lines (steals, unmatched key-offs) go to
    // standard output while this is on, as it is from construction. A host
    // that sends notes from its audio thread turns it off: then no note
    // call does I/O. The switch may be flipped from any thread while
    // another plays notes; it orders nothing else, so it is relaxed.
    void setMessagesEnabled(bool enabled) { fMessagesEnabled.store(enabled, std::memory_order_relaxed); }
    bool messagesEnabled() const { return fMessagesEnabled.load(std::memory_order_relaxed); }

    int voiceCount() const { return static_cast<int>(fVoiceTable.size()); }
    dsp_voice* voice(int index) const { return fVoiceTable[index]; }

    // How a released voice ends. 0, as from construction: it sounds on
    // until its own output falls below kReleaseLevel (a DSP without a gate
    // does not fall silent while its input sounds). Above 0: from the first
    // frame after its release (a soft key-off, all notes off, controllers
    // 120 and 123) its output is faded out in the mix, 60 dB in this many
    // seconds, and then it is free: at the end of the call in which its
    // fade reaches 0, whatever its level. Times beyond mix::kLongestFadeSeconds
    // are taken as that; a negative or non-finite time is refused and the
    // time stays as it was. A voice fading when the time changes keeps its
    // own fade. The time holds across init and instanceInit.
    void setReleaseTime(float seconds);
    float releaseTime() const { return fReleaseSeconds; }

    // Whether each voice's output is multiplied in the mix by its note's
    // velocity gain (velocity x 1/127, as keyOn writes it to "/gain"
    // controls), for a voice whose DSP has no "/gain" control: those keep
    // receiving it as before and are not multiplied. Off as from
    // construction. Holds across init and instanceInit.
    void setVelocityGain(bool enabled) { fVelocityGain = enabled; }
    bool velocityGain() const { return fVelocityGain; }

    // Whether controller 64 works the sustain pedal. Off as from
    // construction: the controller does nothing. Turning it off lifts the
    // pedal. Holds across init and instanceInit.
    void setSustainPedal(bool enabled);
    bool sustainPedal() const { return fSustainEnabled; }
    bool pedalDown() const { return fPedalDown; }

    // How far the wheel's ends bend, in semitones: each sounding voice
    // plays its note's frequency x 2^((wheel - 8192) / 8192 x semitones /
    // 12) (pitch_bend::ratio), written to its frequency controls, so it
    // glides there as any frequency change does; a note struck while the
    // wheel is off centre starts bent. 0, as from construction: the wheel
    // changes nothing. Above pitch_bend::kWidestRange is taken as that; a
    // negative or non-finite range is refused. Holds across init.
    void setPitchBendRange(float semitones);
    float pitchBendRange() const { return fBendRange; }
    int pitchWheelPosition() const { return fWheel; }

    // Whether the voices are computed in groups through their DSP's
    // dsp_lanes interface: when every voice's DSP offers it and computes
    // with the first voice's.
    bool computesInLanes() const { return fLanes; }

private:
    // Frames of one lanes call: the group's voices share the mix storage.
    static constexpr int kLaneFrames = kMixBufferFrames / dsp_lanes::kMaxInstances;

    void resynchroniseGroup();
    void computeSlice(int count, float** inputs, float** outputs);
    void computeOneByOne(int voices, int count, float** inputs, float** outputs);
    void computeInGroups(int voices, int count, float** inputs, float** outputs);
    bool gainsOfVoices(int voices);
    bool levelMeasured(const dsp_voice* voice) const;
    void updateLevels(int voices, int count);
    void stamp(dsp_voice* voice);
    dsp_voice* oldestPlaying(int pitch, bool sustained) const;
    void liftPedal();
    void updateBend();
    void renumberDates();
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    message(const char* format, ...) const;

    std::vector<float> fMixStorage;
    std::vector<float*> fMixBuffer;   // one kMixBufferFrames array per output
    std::vector<float*> fInputSlice;  // offset views for blocks longer than a slice
    std::vector<float*> fOutputSlice;
    std::vector<int> fDateRanks;         // scratch for renumberDates, one per voice
    std::vector<dsp_voice*> fComputed;   // scratch: the voices one slice computes, in table order
    std::vector<float> fPeaks;           // scratch: their peaks over the slice, where measured
    std::vector<mix::VoiceGain> fGains;  // scratch: their gains in the mix, fades stepped as they go
    // The mix storage seen as one set of kLaneFrames channel arrays per
    // instance of a lanes call.
    std::vector<float*> fLaneChannels;
    std::vector<float*> fLaneInputs;   // offset views of the inputs, one piece at a time
    std::vector<float*> fLaneOutputs;  // and of the outputs
    bool fLanes = false;
    std::atomic<bool> fMessagesEnabled{true};
    float fReleaseSeconds = 0.0f;
    float fReleaseStep = 1.0f;  // mix::fadeStep of the release time at the rate
    int fSampleRate = 0;
    bool fVelocityGain = false;
    bool fSustainEnabled = false;
    bool fPedalDown = false;
    int fWheel = pitch_bend::kCentre;
    float fBendRange = 0.0f;
    double fBendRatio = 1.0;  // pitch_bend::ratio of the wheel and the range

protected:
    int fDate = 0;  // next allocation date
};
