/*
 * Owns the voices and a group DSP whose controls are linked to theirs. Voices are added first;
 * init then makes the group DSP from the first one and links the controls. With several voices,
 * buildUserInterface goes through the group DSP, so it needs init to have run.
 */
#include "poly/dsp_voice_group.h"

#include <cstdio>

#include "dsp/proxy_dsp.h"
#include "poly/dsp_voice.h"

dsp_voice_group::dsp_voice_group(GroupUI::PanicCallback panic, void* argument, bool control, bool group)
    : fGroups(&fPanic, panic, argument), fVoiceControl(control), fGroupControl(group)
{}

dsp_voice_group::~dsp_voice_group()
{
    for (dsp_voice* voice : fVoiceTable) delete voice;
    delete fGroupDSP;
}

void dsp_voice_group::addVoice(std::unique_ptr<dsp_voice> voice)
{
    fVoiceTable.push_back(nullptr);  // should this throw, `voice` still owns it
    fVoiceTable.back() = voice.release();
}

void dsp_voice_group::init()
{
    if (fVoiceTable.empty()) return;
    fGroupDSP = new proxy_dsp(fVoiceTable[0]);
    // Described before the voices so that its zones become the observed ones; otherwise the first
    // voice's zones would drive the rest.
    fGroupDSP->buildUserInterface(&fGroups);
    for (dsp_voice* voice : fVoiceTable) voice->buildUserInterface(&fGroups);
}

void dsp_voice_group::buildUserInterface(UI* ui)
{
    const size_t voices = fVoiceTable.size();
    if (voices == 0) return;
    if (voices < 2) {
        fVoiceTable[0]->buildUserInterface(ui);
        return;
    }
    ui->openTabBox("Polyphonic");
    ui->openVerticalBox("Voices");
    ui->addButton("Panic", &fPanic);
    fGroupDSP->buildUserInterface(ui);
    // Closes "Voices" only: the tab stays open, so the boxes of single voices become its siblings.
    ui->closeBox();
    if (!fGroupControl) {
        const char* format = voices < 8 ? "Voice%ld" : "V%ld";
        for (size_t i = 0; i < voices; ++i) {
            char label[32];
            std::snprintf(label, sizeof label, format, static_cast<long>(i + 1));
            ui->openHorizontalBox(label);
            fVoiceTable[i]->buildUserInterface(ui);
            ui->closeBox();
        }
    }
    ui->closeBox();
}
