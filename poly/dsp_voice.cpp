#include "poly/dsp_voice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "poly/NotePaths.h"

using note_paths::endsWith;

namespace {

// A frequency rounded to float, the largest float for one beyond the float
// range: an infinity is no frequency any DSP can compute with.
float frequencyAsFloat(double freq)
{
    return static_cast<float>(std::min(freq, static_cast<double>(std::numeric_limits<float>::max())));
}

}  // namespace

dsp_voice::dsp_voice(dsp* voiceDsp) : dsp_voice(std::unique_ptr<dsp>(voiceDsp))
{}

// Once the decorator holds the DSP, its destructor deletes it should the
// rest of the construction throw.
dsp_voice::dsp_voice(std::unique_ptr<dsp> voiceDsp)
    : decorator_dsp(voiceDsp.release()), fLanes(dynamic_cast<dsp_lanes*>(fDSP))
{
    if (fDSP) fDSP->buildUserInterface(this);
    extractPaths(fGatePath, fFreqPath, fGainPath);
}

void dsp_voice::extractPaths(std::vector<std::string>& gate, std::vector<std::string>& freq,
                             std::vector<std::string>& gain)
{
    for (const auto& entry : fPathZoneMap) {
        const std::string& path = entry.first;
        if (endsWith(path, note_paths::kGate)) {
            gate.push_back(path);
        } else if (endsWith(path, note_paths::kFreq)) {
            freq.push_back(path);
        } else if (endsWith(path, note_paths::kGain)) {
            gain.push_back(path);
        }
    }
}

float dsp_voice::midiToFreq(double pitch)
{
    // 0.08333333333333333 is the double nearest 1/12; the whole formula
    // stays in double so that the one rounding is the final one to float.
    // From pitch 1500 or so the frequency is beyond the float range (the
    // oscillator falls silent at the largest float).
    return frequencyAsFloat(440.0 * std::exp2((pitch - 69.0) * 0.08333333333333333));
}

void dsp_voice::keyOn(int pitch, float velocity, bool /*legato*/)
{
    fNoteFreq = midiToFreq(static_cast<double>(pitch));
    writeAll(fFreqPath, fNoteFreq);
    writeAll(fGatePath, 1.0f);
    writeAll(fGainPath, velocity);
    fNote = pitch;
    fNoteGain = velocity;
    fFade = fFadeStep = 1.0f;
    fSustained = false;
    fLevel = 0.0f;
    fLevelFrames = 0;
}

void dsp_voice::keyOff(bool hard, float fadeStep)
{
    writeAll(fGatePath, 0.0f);
    fSustained = false;
    fNote = hard ? kFreeVoice : kReleaseVoice;
    if (hard) {
        fFade = fFadeStep = 1.0f;
    } else if (fFadeStep == 1.0f) {
        fFadeStep = fadeStep;
    }
}

void dsp_voice::bend(double ratio)
{
    writeAll(fFreqPath, frequencyAsFloat(static_cast<double>(fNoteFreq) * ratio));
}

void dsp_voice::writeAll(const std::vector<std::string>& paths, float value)
{
    for (const std::string& path : paths) setParamValue(path, value);
}
