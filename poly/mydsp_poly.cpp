#include "poly/mydsp_poly.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "dsp/FloatBits.h"
#include "dsp/Mix.h"
#include "poly/PitchBend.h"
#include "poly/dsp_voice.h"

namespace {

// The single-precision number nearest 1/127: velocity 127 gives gain 1.
constexpr float kVelocityScale = 1.0f / 127.0f;

constexpr int kSustainController = 64;
constexpr int kPedalDownValue = 64;  // this value and above press the pedal

bool isNoteMarker(int pitch)
{
    return pitch == dsp_voice::kFreeVoice || pitch == dsp_voice::kReleaseVoice;
}

}  // namespace

// One formatted line, written with a single call so that lines from
// contexts on other threads never interleave inside it (stdio locks the
// stream for the length of one call), then flushed so that it is seen at
// once.
void mydsp_poly::message(const char* format, ...) const
{
    if (!messagesEnabled()) return;
    char line[160];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length <= 0) return;
    std::fwrite(line, 1, std::min(static_cast<size_t>(length), sizeof line - 1), stdout);
    std::fflush(stdout);
}

mydsp_poly::mydsp_poly(dsp* prototype, int voices, bool control, bool group)
    : mydsp_poly(std::unique_ptr<dsp>(prototype), voices, control, group)
{}

// The first base may throw before the second owns the prototype; until
// then the argument holds it. Each part is owned as soon as it exists.
mydsp_poly::mydsp_poly(std::unique_ptr<dsp> prototype, int voices, bool control, bool group)
    : dsp_voice_group(panic, this, control, group), dsp_poly(prototype.release())
{
    // The group DSP is made from the first voice, so there is always one.
    voices = std::max(voices, 1);
    for (int i = 0; i < voices; ++i) addVoice(std::make_unique<dsp_voice>(std::unique_ptr<dsp>(fDSP->clone())));

    const int outputs = std::max(fDSP->getNumOutputs(), 0);
    fMixStorage.assign(static_cast<size_t>(outputs) * kMixBufferFrames, 0.0f);
    for (int c = 0; c < outputs; ++c) fMixBuffer.push_back(&fMixStorage[static_cast<size_t>(c) * kMixBufferFrames]);
    fInputSlice.resize(static_cast<size_t>(std::max(fDSP->getNumInputs(), 0)));
    fOutputSlice.resize(static_cast<size_t>(outputs));
    fDateRanks.resize(fVoiceTable.size());
    fLaneInputs.resize(fInputSlice.size());
    fLaneOutputs.resize(fOutputSlice.size());
    fComputed.reserve(fVoiceTable.size());
    fPeaks.resize(fVoiceTable.size());
    fGains.resize(fVoiceTable.size());

    fLanes = true;
    const dsp_lanes* first = fVoiceTable.front()->lanes();
    for (const dsp_voice* voice : fVoiceTable)
        fLanes = fLanes && first && voice->lanes() && first->computesWith(*voice->lanes());
    for (int i = 0; i < dsp_lanes::kMaxInstances; ++i) {
        for (int c = 0; c < outputs; ++c) {
            fLaneChannels.push_back(&fMixStorage[static_cast<size_t>(i * outputs + c) * kLaneFrames]);
        }
    }

    dsp_voice_group::init();
}

mydsp_poly::~mydsp_poly() = default;

void mydsp_poly::init(int sample_rate)
{
    fSampleRate = sample_rate;
    fReleaseStep = mix::fadeStep(fReleaseSeconds, fSampleRate);
    fDSP->init(sample_rate);
    fGroupDSP->init(sample_rate);
    fPanic = 0.0f;
    for (dsp_voice* voice : fVoiceTable) voice->init(sample_rate);
    resynchroniseGroup();
}

void mydsp_poly::instanceInit(int sample_rate)
{
    instanceConstants(sample_rate);
    instanceResetUserInterface();
    instanceClear();
}

void mydsp_poly::instanceConstants(int sample_rate)
{
    fSampleRate = sample_rate;
    fReleaseStep = mix::fadeStep(fReleaseSeconds, fSampleRate);
    fDSP->instanceConstants(sample_rate);
    fGroupDSP->instanceConstants(sample_rate);
    for (dsp_voice* voice : fVoiceTable) voice->instanceConstants(sample_rate);
}

void mydsp_poly::instanceResetUserInterface()
{
    fDSP->instanceResetUserInterface();
    fGroupDSP->instanceResetUserInterface();
    fPanic = 0.0f;
    for (dsp_voice* voice : fVoiceTable) voice->instanceResetUserInterface();
    resynchroniseGroup();
}

// A reset writes the group's zones and the voices' directly, so the group
// observers still remember the values from before it. Left so, a later
// write of one of those values would look unchanged and never reach the
// voices (a repeated volume, a second "Panic"). Bringing the observers up
// to date now copies the reset values, which the voices already hold, and
// makes the observers remember them instead; the panic callback sees 0 and
// does nothing.
void mydsp_poly::resynchroniseGroup()
{
    propagateGroupValues();
}

void mydsp_poly::instanceClear()
{
    fDSP->instanceClear();
    fGroupDSP->instanceClear();
    for (dsp_voice* voice : fVoiceTable) voice->instanceClear();
}

dsp* mydsp_poly::clone()
{
    return std::make_unique<mydsp_poly>(std::unique_ptr<dsp>(fDSP->clone()), voiceCount(), fVoiceControl, fGroupControl)
        .release();
}

void mydsp_poly::compute(int count, float** inputs, float** outputs)
{
    if (count < 0) return;
    // With one voice the host writes that voice's own zones; there is no
    // group value that could overwrite them.
    if (fVoiceTable.size() >= 2) propagateGroupValues();

    if (count <= kMixBufferFrames) {
        computeSlice(count, inputs, outputs);
        return;
    }
    for (int offset = 0; offset < count; offset += kMixBufferFrames) {
        for (size_t c = 0; c < fInputSlice.size(); ++c) fInputSlice[c] = inputs[c] + offset;
        for (size_t c = 0; c < fOutputSlice.size(); ++c) fOutputSlice[c] = outputs[c] + offset;
        computeSlice(std::min(kMixBufferFrames, count - offset), fInputSlice.data(), fOutputSlice.data());
    }
}

void mydsp_poly::computeSlice(int count, float** inputs, float** outputs)
{
    // Without voice control every voice sounds, whatever its note.
    fComputed.clear();
    for (dsp_voice* voice : fVoiceTable) {
        if (!fVoiceControl || voice->fNote != dsp_voice::kFreeVoice) fComputed.push_back(voice);
    }
    const int voices = static_cast<int>(fComputed.size());
    std::fill_n(fPeaks.begin(), voices, 0.0f);
    if (voices == 0) {
        for (size_t c = 0; c < fMixBuffer.size(); ++c) std::fill_n(outputs[c], count, 0.0f);
        return;
    }
    const bool gained = gainsOfVoices(voices);
    if (fLanes) {
        computeInGroups(voices, count, inputs, outputs);
    } else {
        computeOneByOne(voices, count, inputs, outputs);
    }
    if (gained) {
        for (int i = 0; i < voices; ++i) fComputed[i]->fFade = fGains[i].fade;
    }
    // Levels and notes are left alone without voice control.
    if (fVoiceControl) updateLevels(voices, count);
}

// Each computed voice's gain in the mix: its note's velocity gain where
// that is on and its DSP has no "/gain" control to take it, and its fade.
// Whether any is other than 1, 1, 1.
bool mydsp_poly::gainsOfVoices(int voices)
{
    bool gained = false;
    for (int i = 0; i < voices; ++i) {
        const dsp_voice* voice = fComputed[i];
        const float scale = fVelocityGain && voice->fGainPath.empty() ? voice->fNoteGain : 1.0f;
        fGains[i] = {scale, voice->fFade, voice->fFadeStep};
        gained = gained || scale != 1.0f || voice->fFade != 1.0f || voice->fFadeStep != 1.0f;
    }
    return gained;
}

namespace {

using mix::fades;

// Steps the fades of `voices` gains by `frames` frames, as the mix did.
void stepFades(mix::VoiceGain* gains, int voices, int frames)
{
    for (int i = 0; i < voices; ++i) {
        if (fades(gains[i])) gains[i].fade = mix::fadeAfter(gains[i].fade, gains[i].step, frames);
    }
}

}  // namespace

// Each voice into the mix buffers, then added to the outputs (the first
// one to silence) with its peak measured.
void mydsp_poly::computeOneByOne(int voices, int count, float** inputs, float** outputs)
{
    for (int i = 0; i < voices; ++i) {
        fComputed[i]->compute(count, inputs, fMixBuffer.data());
        const mix::VoiceGain& gain = fGains[i];
        const bool plain = gain.scale == 1.0f && !fades(gain);
        float* peak = levelMeasured(fComputed[i]) ? &fPeaks[i] : nullptr;
        for (size_t c = 0; c < fMixBuffer.size(); ++c) {
            const float* computed = fMixBuffer[c];
            mix::addVoices(1, &computed, outputs[c], count, i == 0, peak, plain ? nullptr : &gain);
        }
        stepFades(&fGains[i], 1, count);
    }
}

// Groups of up to four voices, in table order, computed in one lanes call
// each and added in the same order, so every output frame is the same sum
// as one by one. The group's buffers share the mix storage, so the slice
// goes in pieces of kLaneFrames, which the lanes contract allows. The DSP
// adds a group into the outputs itself where it can, with its notes'
// velocity gains and fades; a group that the DSP declines comes through
// the group's buffers and is added with its gains here.
void mydsp_poly::computeInGroups(int voices, int count, float** inputs, float** outputs)
{
    constexpr int kGroup = dsp_lanes::kMaxInstances;
    const size_t channels = fMixBuffer.size();
    for (int offset = 0; offset < count; offset += kLaneFrames) {
        const int frames = std::min(kLaneFrames, count - offset);
        for (size_t c = 0; c < fLaneInputs.size(); ++c) fLaneInputs[c] = inputs[c] + offset;
        for (int first = 0; first < voices; first += kGroup) {
            const int size = std::min(kGroup, voices - first);
            dsp_lanes* group[kGroup];
            float** groupOutputs[kGroup];
            mix::VoiceGain* gains = &fGains[first];
            bool gained = false, measured = false;
            for (int i = 0; i < size; ++i) {
                group[i] = fComputed[first + i]->lanes();
                groupOutputs[i] = &fLaneChannels[i * channels];
                gained = gained || gains[i].scale != 1.0f || fades(gains[i]);
                measured = measured || levelMeasured(fComputed[first + i]);
            }
            float* peaks = measured ? &fPeaks[first] : nullptr;
            for (size_t c = 0; c < channels; ++c) fLaneOutputs[c] = outputs[c] + offset;
            if (group[0]->addInstances(size, group, frames, fLaneInputs.data(), fLaneOutputs.data(), first == 0, peaks,
                                       gained ? gains : nullptr))
                continue;
            group[0]->computeInstances(size, group, frames, fLaneInputs.data(), groupOutputs);
            for (size_t c = 0; c < channels; ++c) {
                const float* computed[kGroup];
                for (int i = 0; i < size; ++i) computed[i] = groupOutputs[i][c];
                mix::addVoices(size, computed, fLaneOutputs[c], frames, first == 0, peaks, gained ? gains : nullptr);
            }
            stepFades(gains, size, frames);
        }
    }
}

// A voice fading out ends with its fade, whatever its output; a
// releasing voice without a fade ends when its output does.
bool mydsp_poly::levelMeasured(const dsp_voice* voice) const
{
    return fVoiceControl && voice->fNote == dsp_voice::kReleaseVoice && voice->fFadeStep == 1.0f;
}

// A voice that fades out is free once its fade has run its course, at the
// end of the call in which it reaches 0: a count of frames from its
// release, whatever the calls' lengths. A releasing voice without a fade
// is free once its peak over the last kLevelFrames or more frames is
// below kReleaseLevel: each call at least that long is judged on its own
// peak, shorter ones (a 0-frame call among them) pool theirs until there
// are enough frames to judge.
void mydsp_poly::updateLevels(int voices, int count)
{
    for (int i = 0; i < voices; ++i) {
        dsp_voice* voice = fComputed[i];
        if (!levelMeasured(voice)) {
            voice->fLevel = 0.0f;
            voice->fLevelFrames = 0;
            if (voice->fNote == dsp_voice::kReleaseVoice && voice->fFade == 0.0f) voice->fNote = dsp_voice::kFreeVoice;
            continue;
        }
        voice->fLevel = voice->fLevelFrames == 0 ? fPeaks[i] : std::max(voice->fLevel, fPeaks[i]);
        voice->fLevelFrames += count;
        if (voice->fLevelFrames < kLevelFrames) continue;
        voice->fLevelFrames = 0;
        if (static_cast<double>(voice->fLevel) < kReleaseLevel) voice->fNote = dsp_voice::kFreeVoice;
    }
}

int mydsp_poly::getFreeVoice()
{
    if (fVoiceTable.empty()) return dsp_voice::kNoVoice;

    int chosen = dsp_voice::kNoVoice;
    for (size_t i = 0; i < fVoiceTable.size(); ++i) {
        if (fVoiceTable[i]->fNote == dsp_voice::kFreeVoice) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    if (chosen == dsp_voice::kNoVoice) {
        // Oldest releasing voice first, else the oldest playing one; on
        // equal dates the earlier voice in the table stays.
        int oldestReleasing = dsp_voice::kNoVoice, oldestPlaying = dsp_voice::kNoVoice;
        int releasingDate = INT_MAX, playingDate = INT_MAX;
        for (size_t i = 0; i < fVoiceTable.size(); ++i) {
            const dsp_voice* voice = fVoiceTable[i];
            if (voice->fNote == dsp_voice::kReleaseVoice) {
                if (voice->fDate < releasingDate) {
                    releasingDate = voice->fDate;
                    oldestReleasing = static_cast<int>(i);
                }
            } else if (voice->fDate < playingDate) {
                playingDate = voice->fDate;
                oldestPlaying = static_cast<int>(i);
            }
        }
        const char* kind = nullptr;
        if (oldestReleasing != dsp_voice::kNoVoice) {
            chosen = oldestReleasing;
            kind = "Steal release voice : voice_date ";
        } else if (oldestPlaying != dsp_voice::kNoVoice) {
            chosen = oldestPlaying;
            kind = "Steal playing voice : voice_date ";
        } else {
            return dsp_voice::kNoVoice;
        }
        message("%s%d cur_date = %d voice = %d\n", kind, fVoiceTable[chosen]->fDate, fDate, chosen);
    }

    dsp_voice* voice = fVoiceTable[chosen];
    voice->instanceClear();
    stamp(voice);
    voice->fNote = 0;
    return chosen;
}

// Gives the voice the next allocation date. Before the counter could
// overflow, the voices' dates are renumbered by age, which keeps every
// comparison the stealing policy makes.
void mydsp_poly::stamp(dsp_voice* voice)
{
    if (fDate == INT_MAX) renumberDates();
    voice->fDate = fDate++;
}

void mydsp_poly::renumberDates()
{
    const size_t voices = fVoiceTable.size();
    // Rank by (date, table position); quadratic, but it runs once every
    // 2^31 hand-outs and allocates nothing.
    for (size_t i = 0; i < voices; ++i) {
        const dsp_voice* a = fVoiceTable[i];
        int rank = 0;
        for (size_t j = 0; j < voices; ++j) {
            const dsp_voice* b = fVoiceTable[j];
            if (b->fDate < a->fDate || (b->fDate == a->fDate && j < i)) ++rank;
        }
        fDateRanks[i] = rank;
    }
    for (size_t i = 0; i < voices; ++i) fVoiceTable[i]->fDate = fDateRanks[i];
    fDate = static_cast<int>(voices);
}

MapUI* mydsp_poly::keyOn(int /*channel*/, int pitch, int velocity)
{
    if (fVoiceTable.empty()) {
        message("DSP is not polyphonic...\n");
        return nullptr;
    }
    // The state markers are no pitches: a voice playing one would look free
    // or releasing.
    if (isNoteMarker(pitch)) return nullptr;
    dsp_voice* voice = fPedalDown ? oldestPlaying(pitch, true) : nullptr;
    if (voice) {
        // Struck again under the pedal: the same voice starts the note
        // afresh, as one handed out would, rather than piling up a second.
        voice->instanceClear();
        stamp(voice);
    } else {
        const int index = getFreeVoice();
        if (index == dsp_voice::kNoVoice) return nullptr;
        voice = fVoiceTable[index];
    }
    voice->keyOn(pitch, static_cast<float>(velocity) * kVelocityScale, true);
    if (fBendRatio != 1.0) voice->bend(fBendRatio);
    return voice;
}

// The voice playing `pitch` with the smallest date among those the pedal
// holds (`sustained`) or those whose key is down; null if none. A marker
// pitch matches no note.
dsp_voice* mydsp_poly::oldestPlaying(int pitch, bool sustained) const
{
    dsp_voice* oldest = nullptr;
    if (isNoteMarker(pitch)) return oldest;
    int oldestDate = INT_MAX;
    for (dsp_voice* voice : fVoiceTable) {
        if (voice->fNote == pitch && voice->fSustained == sustained && voice->fDate < oldestDate) {
            oldestDate = voice->fDate;
            oldest = voice;
        }
    }
    return oldest;
}

void mydsp_poly::keyOff(int /*channel*/, int pitch, int /*velocity*/)
{
    if (fVoiceTable.empty()) {
        message("DSP is not polyphonic...\n");
        return;
    }
    // Only a lowered pedal holds notes, so with it up no voice is held.
    dsp_voice* oldest = oldestPlaying(pitch, false);
    if (!oldest) {
        message("Playing pitch = %d not found\n", pitch);
    } else if (fPedalDown) {
        oldest->fSustained = true;
    } else {
        oldest->keyOff(false, fReleaseStep);
    }
}

void mydsp_poly::ctrlChange(int /*channel*/, int controller, int value)
{
    if (controller == 123 || controller == 120) {
        allNotesOff(false);
    } else if (controller == kSustainController && fSustainEnabled) {
        if (value >= kPedalDownValue) {
            fPedalDown = true;
        } else {
            liftPedal();
        }
    }
}

void mydsp_poly::liftPedal()
{
    fPedalDown = false;
    for (dsp_voice* voice : fVoiceTable) {
        if (voice->fSustained) voice->keyOff(false, fReleaseStep);
    }
}

void mydsp_poly::setSustainPedal(bool enabled)
{
    if (!enabled) liftPedal();
    fSustainEnabled = enabled;
}

void mydsp_poly::pitchWheel(int /*channel*/, int wheel)
{
    fWheel = std::min(std::max(wheel, pitch_bend::kLowest), pitch_bend::kHighest);
    updateBend();
}

// The entry points call the setters in the library's floating-point
// environment, where a negative subnormal compares as zero: its sign is
// read from its bits.
void mydsp_poly::setPitchBendRange(float semitones)
{
    if (!std::isfinite(semitones) || negativeBits(semitones)) return;
    fBendRange = std::min(semitones, pitch_bend::kWidestRange);
    updateBend();
}

// Every voice that sounds (playing, held or releasing) follows a new
// ratio; a free one takes it with its next note.
void mydsp_poly::updateBend()
{
    const double ratio = pitch_bend::ratio(fWheel, fBendRange);
    if (ratio == fBendRatio) return;
    fBendRatio = ratio;
    for (dsp_voice* voice : fVoiceTable) {
        if (voice->fNote != dsp_voice::kFreeVoice) voice->bend(fBendRatio);
    }
}

void mydsp_poly::allNotesOff(bool hard)
{
    for (dsp_voice* voice : fVoiceTable) {
        // A soft release applies to sounding notes only: releasing a free
        // voice would wake it, and a DSP without a gate would then sound
        // until its input fell silent.
        if (!hard && voice->fNote == dsp_voice::kFreeVoice) continue;
        voice->keyOff(hard, fReleaseStep);
    }
}

void mydsp_poly::setReleaseTime(float seconds)
{
    if (!mix::takeFadeSeconds(seconds, fReleaseSeconds)) return;
    fReleaseStep = mix::fadeStep(fReleaseSeconds, fSampleRate);
}

void mydsp_poly::panic(float value, void* allocator)
{
    if (value == 1.0f) static_cast<mydsp_poly*>(allocator)->allNotesOff(true);
}
