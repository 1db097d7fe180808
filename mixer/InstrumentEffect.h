#pragma once
#include <memory>
#include <string>

#include "dsp/dsp.h"
#include "gui/PathBuilder.h"
#include "gui/UI.h"
#include "mixer/EffectParameters.h"
#include "mixer/HostSettings.h"
#include "mixer/MixerInterface.h"
#include "mixer/SynthEffect.h"
#include "mixer/VoicesEffect.h"
#include "poly/NotePaths.h"
#include "poly/mydsp_poly.h"

struct InterleavedFrames;

// A synth effect for any DSP but osc: the notes scripts send to its
// Instance number played on VoicesEffect::kVoices voices of
// Instrument::Dsp, named Instrument::kName in the mixer. Its parameters are
// "Instance", then every control of the DSP's own description that the
// voices do not drive (all but "/freq", "/gate" and "/gain"), by label,
// unit, range and default as the DSP describes them, in its order, then
// "Panic", then "Sustain" and "Bend Range" as on "Orvik Synth" (on, 2
// semitones). Its output is, to the bit, that of a context around the same
// DSP made with (block, kVoices) given the same parameters and events at
// the same frames, its sustain pedal and bend range set from "Sustain" and
// "Bend Range"; a key-off and a velocity are heard through the DSP's own
// gate and gain, with the allocator's release time and velocity gain at
// their defaults (off).
//
// Instrument: struct { using Dsp = <a dsp class>; static constexpr const char* kName; }.
template <class Instrument>
class InstrumentEffect : public VoicesEffect {
public:
    // Parameters one effect may have at most (the DSP's controls past this
    // are left out).
    static constexpr int kCapacity = 32;
    static constexpr const char* kName = Instrument::kName;

    static int parameterCount() { return described().count; }
    static UnityAudioParameterDefinition* definitions() { return described().definitions; }

    // Index checks against the DSP's own count of parameters.
    struct parameters_type : EffectParameters<kCapacity> {
        using EffectParameters<kCapacity>::EffectParameters;
        static bool isIndex(int index) { return index >= 0 && index < parameterCount(); }
    };

    explicit InstrumentEffect(const HostSettings& settings)
        : VoicesEffect(settings, std::make_unique<typename Instrument::Dsp>())
    {
        const Described& d = described();
        for (int i = 1; i < d.count; ++i) fRegistryIndex[i] = registry().getParamIndex(d.definitions[i].name);
    }

    // [audio thread, real-time safe]
    void process(uint64_t tick, const InterleavedFrames& frames, int length)
    {
        fParameters.takeChanges([this](int parameter, float value) { apply(parameter, value); });
        play(tick, frames, length);
    }

    // False for an index out of range. [any thread, real-time safe]
    bool setParameter(int index, float value)
    {
        if (!parameters_type::isIndex(index)) return false;
        if (index == 0) value = setInstance(value);
        return fParameters.set(index, value);
    }
    parameters_type& parameters() { return fParameters; }

private:
    // The definitions and their texts, made once from the DSP's
    // description. Plain data: nothing to destroy when the library goes.
    struct Described {
        UnityAudioParameterDefinition definitions[kCapacity];
        char descriptions[kCapacity][96];
        int count;
        int sustain, bendRange;  // their indices
    };

    void apply(int parameter, float value)
    {
        const Described& d = described();
        if (parameter == d.sustain) {
            allocator().setSustainPedal(value >= 0.5f);
        } else if (parameter == d.bendRange) {
            allocator().setPitchBendRange(value);
        } else if (parameter > 0) {
            registry().setParamValue(fRegistryIndex[parameter], value);
        }
    }

    // Reads a description into `described`: "Instance", each control the
    // voices do not drive, "Panic".
    struct Reader : PathBuilder, UI {
        Described& to;
        std::string unit;  // declared for the next control

        explicit Reader(Described& described) : to(described)
        {
            add("Instance", "", "Number the note functions address this effect by", kLowestInstance, kHighestInstance,
                0.0f);
            typename Instrument::Dsp prototype;
            prototype.buildUserInterface(this);
            add("Panic", "", "1 silences every voice at once, block after block", 0.0f, 1.0f, 0.0f);
            to.sustain = copy(SynthEffect::sDefinitions[SynthEffect::kSustain]);
            to.bendRange = copy(SynthEffect::sDefinitions[SynthEffect::kBendRange]);
        }

        // Another effect's definition as it is; its index, -1 with no room.
        int copy(const UnityAudioParameterDefinition& definition)
        {
            if (to.count == kCapacity) return -1;
            to.definitions[to.count] = definition;
            return to.count++;
        }

        void add(const char* label, const std::string& unitText, const std::string& description, float min, float max,
                 float init)
        {
            if (to.count == kCapacity) return;
            const int index = to.count++;
            UnityAudioParameterDefinition& p = to.definitions[index];
            copyText(p.name, sizeof p.name, label);
            copyText(p.unit, sizeof p.unit, unitText.c_str());
            copyText(to.descriptions[index], sizeof to.descriptions[index], description.c_str());
            p.description = to.descriptions[index];
            p.min = min;
            p.max = max;
            p.defaultval = init;
            p.displayscale = 1.0f;
            p.displayexponent = 1.0f;
        }
        static void copyText(char* to, size_t size, const char* text)
        {
            size_t i = 0;
            for (; i + 1 < size && text[i]; ++i) to[i] = text[i];
            to[i] = '\0';
        }

        void control(const char* label, float init, float min, float max)
        {
            const std::string path = buildPath(label);
            if (!note_paths::isNoteControl(path)) add(label, unit, "The DSP's " + path, min, max, init);
            unit.clear();
        }

        void openTabBox(const char* label) override { pushLabel(label); }
        void openHorizontalBox(const char* label) override { pushLabel(label); }
        void openVerticalBox(const char* label) override { pushLabel(label); }
        void closeBox() override { popLabel(); }
        void addButton(const char* label, float*) override { control(label, 0.0f, 0.0f, 1.0f); }
        void addCheckButton(const char* label, float*) override { control(label, 0.0f, 0.0f, 1.0f); }
        void addVerticalSlider(const char* label, float*, float init, float min, float max, float) override
        {
            control(label, init, min, max);
        }
        void addHorizontalSlider(const char* label, float*, float init, float min, float max, float) override
        {
            control(label, init, min, max);
        }
        void addNumEntry(const char* label, float*, float init, float min, float max, float) override
        {
            control(label, init, min, max);
        }
        // Meters and sound files are no parameter a mixer sets.
        void addHorizontalBargraph(const char*, float*, float, float) override { unit.clear(); }
        void addVerticalBargraph(const char*, float*, float, float) override { unit.clear(); }
        void addSoundfile(const char*, const char*, Soundfile**) override {}
        void declare(float*, const char* key, const char* value) override
        {
            if (key && value && std::string(key) == "unit") unit = value;
        }
    };

    // Read in place: the definitions point at their own texts.
    static Described& described()
    {
        static Described once{};
        static const bool read = (Reader(once), true);
        (void)read;
        return once;
    }

    int fRegistryIndex[kCapacity] = {};
    parameters_type fParameters{definitions()};
};
