#pragma once
#include <memory>
#include <vector>

#include "poly/GroupUI.h"

class dsp;
class dsp_voice;
class UI;

// The parts of the voice allocator that stand for all voices at once: the
// voices themselves, a group DSP whose controls mirror one voice's (with
// zones of its own), the links from each group control to the same control
// in every voice, and the "Panic" button.
class dsp_voice_group {
public:
    // The panic callback and its argument are the allocator's; `control`
    // (voice control) and `group` (group control) are its flags.
    dsp_voice_group(GroupUI::PanicCallback panic, void* argument, bool control, bool group);
    dsp_voice_group(const dsp_voice_group&) = delete;
    dsp_voice_group& operator=(const dsp_voice_group&) = delete;
    // Deletes every voice, then the group DSP; then the group UI deletes
    // the observers.
    virtual ~dsp_voice_group();

    // Takes the voice; if the table cannot grow, the voice is deleted.
    void addVoice(std::unique_ptr<dsp_voice> voice);

    // Builds the group DSP from the first voice and links, path by path, its
    // zones with the same path in every voice. Needs at least one voice.
    void init();

    // With one voice, that voice's own controls. With more: a "Polyphonic"
    // tab holding a "Voices" group with the "Panic" button and the group
    // DSP's controls, then, when group control is off, each voice's own
    // controls in a group "Voice1" … (or "V1" … from 8 voices on).
    void buildUserInterface(UI* ui);

    // Copies every group value that changed since the last call into the
    // same control of every voice, and runs the panic callback when the
    // "Panic" value changed. Allocates nothing.
    void propagateGroupValues() { fGroups.updateAllZones(); }

    GroupUI& groupUI() { return fGroups; }
    dsp* groupDSP() { return fGroupDSP; }

protected:
    GroupUI fGroups;
    std::vector<dsp_voice*> fVoiceTable;  // owned, in creation order
    dsp* fGroupDSP = nullptr;             // owned
    float fPanic = 0.0f;                  // zone of "Panic"
    bool fVoiceControl;
    bool fGroupControl;
};
