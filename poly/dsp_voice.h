#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/dsp_lanes.h"
#include "gui/MapUI.h"

// One voice of the polyphonic allocator: it owns one DSP instance (its
// decorator side), knows that instance's controls by path (its MapUI side)
// and turns note events into control writes: the note's frequency into
// every control whose path ends in "/freq", 1 or 0 into every "/gate" and
// the velocity gain into every "/gain".
//
// It also carries what the allocator's voice stealing and release detection
// read and write: the note or a state marker, an allocation date and the
// level of the last block.
class dsp_voice : public MapUI, public decorator_dsp {
public:
    // Values of fNote other than a pitch.
    static constexpr int kFreeVoice = -1;     // silent, may be handed out
    static constexpr int kReleaseVoice = -2;  // gate closed, still sounding
    // Returned by the allocator's voice choice when no voice can be had.
    static constexpr int kNoVoice = -3;

    // Takes ownership of `voiceDsp`, registers its controls and picks out
    // its gate, frequency and gain paths. The voice starts free.
    explicit dsp_voice(dsp* voiceDsp);
    // The same; a constructor that throws (out of memory) has deleted it.
    explicit dsp_voice(std::unique_ptr<dsp> voiceDsp);
    // Path lists first, then the DSP instance, then the maps that point
    // into it.
    ~dsp_voice() override = default;

    // Appends, in the path map's order, every path whose last component is
    // exactly "gate", "freq" or "gain" to the matching list. Note the
    // argument order: gate, frequency, gain.
    void extractPaths(std::vector<std::string>& gate, std::vector<std::string>& freq, std::vector<std::string>& gain);

    // Writes the pitch's frequency, then 1 to the gates, then `velocity`
    // (already a gain) to the gains, and records the pitch and the gain.
    // The voice sounds at full level: a fade still running from an earlier
    // note is over. `legato` has no effect: every note restarts its gate.
    void keyOn(int pitch, float velocity, bool legato = false);

    // Closes the gates; a hard key-off frees the voice at once, a soft one
    // leaves it releasing until the allocator finds it silent. A soft one
    // with a fade step below 1 also starts fading the voice out by that
    // step a frame (mix::fadeStep), unless it is fading already.
    void keyOff(bool hard = false, float fadeStep = 1.0f);

    // Writes the note's frequency times `ratio` (the pitch wheel's, from
    // BendRatio) to the frequency controls, rounded once to float; a ratio
    // of exactly 1 writes the note's own frequency.
    void bend(double ratio);

    // 440 Hz * 2^((pitch - 69) / 12), in double precision, rounded to float;
    // the largest float for pitches whose frequency is beyond the float range.
    static float midiToFreq(double pitch);

    // The voice's DSP instance as a dsp_lanes, or null when its class
    // offers no such interface.
    dsp_lanes* lanes() const { return fLanes; }

    int fNote = kFreeVoice;   // kFreeVoice, kReleaseVoice, 0 while handed out, or the pitch
    int fDate = 0;            // allocation stamp, written by the allocator
    float fLevel = 0.0f;      // releasing without a fade: its peak over the frames being judged; else 0
    int fLevelFrames = 0;     // the frames fLevel is over, until they are enough to judge
    float fNoteGain = 1.0f;   // the note's velocity gain, as keyOn was given it
    float fFade = 1.0f;       // the fade out's level at the next frame; 1 when not fading
    float fFadeStep = 1.0f;   // what the fade is multiplied by each frame; 1 when not fading
    float fNoteFreq = 0.0f;   // the note's own frequency, unbent, as keyOn wrote it
    bool fSustained = false;  // playing only because the sustain pedal holds it: its key is up

    std::vector<std::string> fGatePath;
    std::vector<std::string> fGainPath;
    std::vector<std::string> fFreqPath;

private:
    dsp_lanes* fLanes = nullptr;

    void writeAll(const std::vector<std::string>& paths, float value);
};
