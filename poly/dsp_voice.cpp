#include "poly/dsp_voice.h"

#include <cmath>

namespace {

// True when `path` ends with `suffix`, which holds the leading "/" so that
// only a whole last component matches: "/a/gate" does, "/a/agate" does not.
bool endsWith(const std::string& path, const char (&suffix)[6])
{
    constexpr size_t length = sizeof suffix - 1;
    return path.size() >= length && path.compare(path.size() - length, length, suffix) == 0;
}

}  // namespace

dsp_voice::dsp_voice(dsp* voiceDsp) : decorator_dsp(voiceDsp)
{
    if (fDSP) fDSP->buildUserInterface(this);
    extractPaths(fGatePath, fFreqPath, fGainPath);
}

void dsp_voice::extractPaths(std::vector<std::string>& gate, std::vector<std::string>& freq,
                             std::vector<std::string>& gain)
{
    for (const auto& entry : fPathZoneMap) {
        const std::string& path = entry.first;
        if (endsWith(path, "/gate")) {
            gate.push_back(path);
        } else if (endsWith(path, "/freq")) {
            freq.push_back(path);
        } else if (endsWith(path, "/gain")) {
            gain.push_back(path);
        }
    }
}

float dsp_voice::midiToFreq(double pitch)
{
    // 0.08333333333333333 is the double nearest 1/12; the whole formula
    // stays in double so that the one rounding is the final one to float.
    return static_cast<float>(440.0 * std::exp2((pitch - 69.0) * 0.08333333333333333));
}

void dsp_voice::keyOn(int pitch, float velocity, bool /*legato*/)
{
    writeAll(fFreqPath, midiToFreq(static_cast<double>(pitch)));
    writeAll(fGatePath, 1.0f);
    writeAll(fGainPath, velocity);
    fNote = pitch;
}

void dsp_voice::keyOff(bool hard)
{
    writeAll(fGatePath, 0.0f);
    fNote = hard ? kFreeVoice : kReleaseVoice;
}

void dsp_voice::writeAll(const std::vector<std::string>& paths, float value)
{
    for (const std::string& path : paths) setParamValue(path, value);
}
