// "Orvik Synth" through the engine's callbacks against Orvik_process doing
// the same work (BM_Process with the same block and voices): 16 sounding
// voices, 512 stereo frames a call, with the release time and the velocity
// gain off as a context has them by default (the effect's own defaults
// turn both on, which BM_ProcessReleases and the velocity rows measure). What the mixer adds is its parameter
// and note bookkeeping per block and writing the voices straight into the
// host's frames.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSignals.h"
#include "mixer/AudioPluginOrvik.h"
#include "mixer/MixerInterface.h"

namespace {

const UnityAudioEffectDefinition& synthDefinition()
{
    UnityAudioEffectDefinition** definitions = nullptr;
    const int count = UnityGetAudioEffectDefinitions(&definitions);
    for (int i = 0; i < count; ++i) {
        if (std::string(definitions[i]->name) == "Orvik Synth") return *definitions[i];
    }
    return *definitions[0];
}

void setByName(const UnityAudioEffectDefinition& effect, UnityAudioEffectState* host, const char* name, float value)
{
    for (uint32_t i = 0; i < effect.numparameters; ++i) {
        if (std::string(effect.paramdefs[i].name) == name) effect.setfloatparameter(host, static_cast<int>(i), value);
    }
}

void BM_MixerSynthProcess(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    const UnityAudioEffectDefinition& synth = synthDefinition();
    UnityAudioEffectState host{};
    host.structsize = sizeof host;
    host.samplerate = bench_signals::kRate;
    host.dspbuffersize = static_cast<uint32_t>(block);
    host.hostapiversion = mixer_interface::kApiVersion;
    synth.create(&host);
    setByName(synth, &host, "Release", 0.0f);
    setByName(synth, &host, "Velocity", 0.0f);
    for (int i = 0; i < voices; ++i) Orvik_mixerKeyOn(0, 0, bench_signals::pitchOfVoice(i), 100);
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(block) * 2);
    std::vector<float> output(input.size());
    for (auto _ : state) {
        synth.process(&host, input.data(), output.data(), static_cast<unsigned>(block), 2, 2);
        host.currdsptick += static_cast<uint64_t>(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block * voices);
    synth.release(&host);
}
BENCHMARK(BM_MixerSynthProcess)->ArgNames({"block", "voices"})->Args({512, 16});

}  // namespace
