// The entry points as a host calls them: a block end to end, a context's
// whole life, note events and a parameter write.
#include "plugin/OrvikPlugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BenchSignals.h"
#include "dsp/mydsp.h"
#include "plugin/OrvikContext.h"
#include "support/ReferenceOscillator.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An initialised context whose first `sounding` voices play a note each.
OrvikContext* makeContext(int blockSize, int voices, int sounding)
{
    OrvikContext* context = Orvik_contextNew(blockSize, voices);
    Orvik_contextInit(context, bench_signals::kRate);
    for (int i = 0; i < sounding; ++i) Orvik_keyOn(context, 0, bench_signals::pitchOfVoice(i), 100);
    return context;
}

// What moves before every block: nothing, the volume, or the pitch wheel
// (a bend range of 2 semitones), whose every move sets each voice's
// frequency gliding.
enum class Moving { kNothing, kVolume, kWheel };

// Orvik_process over interleaved stereo, every voice sounding.
void runProcess(benchmark::State& state, Moving moving)
{
    const int block = static_cast<int>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    OrvikContext* context = makeContext(block, voices, voices);
    const int volume = Orvik_getParamIndex(context, "volume");
    Orvik_setPitchBendRange(context, 2.0f);
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(block) * 2);
    std::vector<float> output(input.size());
    float value = -24.0f;
    int wheel = 8192;
    for (auto _ : state) {
        if (moving == Moving::kVolume) {
            Orvik_setParameterValue(context, volume, value);
            value = value < -12.0f ? value + 0.5f : -24.0f;
        } else if (moving == Moving::kWheel) {
            Orvik_pitchWheel(context, 0, wheel);
            wheel = (wheel + 397) % 16384;
        }
        Orvik_process(context, input.data(), output.data(), block, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block * voices);
    Orvik_delete(context);
}

void BM_Process(benchmark::State& state)
{
    runProcess(state, Moving::kNothing);
}
BENCHMARK(BM_Process)
    ->ArgNames({"block", "voices"})
    ->Args({512, 1})
    ->Args({512, 4})
    ->Args({64, 16})
    ->Args({256, 16})
    ->Args({512, 16})
    ->Args({1024, 16})
    ->Args({512, 64});

// Orvik_process for a surround host (5.1, 7.1) with one voice: the
// exchange's cost for the channels beyond stereo, which get silence.
void BM_ProcessSurround(benchmark::State& state)
{
    constexpr int kBlock = 512;
    const int channels = static_cast<int>(state.range(0));
    OrvikContext* context = makeContext(kBlock, 1, 1);
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(kBlock) * channels);
    std::vector<float> output(input.size());
    for (auto _ : state) {
        Orvik_process(context, input.data(), output.data(), kBlock, channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    Orvik_delete(context);
}
BENCHMARK(BM_ProcessSurround)->ArgName("channels")->Arg(2)->Arg(6)->Arg(8);

// Orvik_process while the volume moves every block, as a script fading a
// sound does: the gains glide all the time, where BM_Process measures
// voices whose controls have settled.
void BM_ProcessGliding(benchmark::State& state)
{
    runProcess(state, Moving::kVolume);
}
BENCHMARK(BM_ProcessGliding)->ArgNames({"block", "voices"})->Args({512, 1})->Args({512, 16});

// The same while the pitch wheel moves every block, as a MIDI file's
// bends and vibrato do: every voice's frequency glides.
void BM_ProcessBending(benchmark::State& state)
{
    runProcess(state, Moving::kWheel);
}
BENCHMARK(BM_ProcessBending)->ArgNames({"block", "voices"})->Args({512, 1})->Args({512, 16});

// Orvik_process as a game plays notes: every voice sounding, and each one
// struck again with a new note every seven blocks (75 ms at 48 kHz), the
// oldest voice taken each time, so that no voice's smoothers ever settle
// (that takes some ten thousand frames). The key-ons are inside the time;
// they cost a few nanoseconds each against a block's microseconds.
void BM_ProcessFreshNotes(benchmark::State& state)
{
    constexpr int kBlock = 512, kBlocksPerNote = 7;
    const int voices = static_cast<int>(state.range(0));
    OrvikContext* context = makeContext(kBlock, voices, voices);
    Orvik_setMessagesEnabled(context, false);  // a steal would print
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(kBlock) * 2);
    std::vector<float> output(input.size());
    int due = 0, struck = voices;
    for (auto _ : state) {
        // voices / kBlocksPerNote notes a block, the remainder carried.
        for (due += voices; due >= kBlocksPerNote; due -= kBlocksPerNote)
            Orvik_keyOn(context, 0, bench_signals::pitchOfVoice(struck++), 100);
        Orvik_process(context, input.data(), output.data(), kBlock, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
    Orvik_delete(context);
}
BENCHMARK(BM_ProcessFreshNotes)->ArgName("voices")->Arg(1)->Arg(16)->Arg(64);

// Orvik_process as a game's notes end: every 96 ms (nine blocks of 512)
// the `notes` notes sounding are released and as many new ones struck, at
// full level (velocity 127), with the velocity gain on, on a context of
// twice as many voices. With a release time of 50 ms the released notes
// fade out beside the new ones for about half of each chord and leave
// their voices free for the next; with 0 they sound on, and the next chord
// steals them. Only the newest notes count as items, so that the figure
// stands against BM_Process's held notes of the same count.
void BM_ProcessReleases(benchmark::State& state)
{
    constexpr int kBlock = 512, kBlocksPerChord = 9;
    const int notes = static_cast<int>(state.range(0));
    const bool fading = state.range(1) != 0;
    OrvikContext* context = makeContext(kBlock, 2 * notes, 0);
    Orvik_setMessagesEnabled(context, false);  // the steals would print
    Orvik_setReleaseTime(context, fading ? 0.05f : 0.0f);
    Orvik_setVelocityGain(context, true);
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(kBlock) * 2);
    std::vector<float> output(input.size());
    const auto pitch = [](int chord, int note) { return 36 + (5 * chord + 3 * note) % 60; };
    int block = 0, chord = 0;
    for (auto _ : state) {
        if (block++ % kBlocksPerChord == 0) {
            for (int n = 0; n < notes; ++n) Orvik_keyOff(context, 0, pitch(chord, n), 0);
            ++chord;
            for (int n = 0; n < notes; ++n) Orvik_keyOn(context, 0, pitch(chord, n), 127);
        }
        Orvik_process(context, input.data(), output.data(), kBlock, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * notes);
    Orvik_delete(context);
}
BENCHMARK(BM_ProcessReleases)->ArgNames({"notes", "fading"})->Args({1, 1})->Args({16, 1})->Args({64, 1})->Args({16, 0});

// A block of 512 frames on 16 voices whose input is subnormal (a reverb
// tail fading out), against ordinary noise: through Orvik_process, which
// flushes subnormals for the call, and through the context's own path,
// which computes with them as the processor's default mode does.
void BM_ProcessSubnormalInput(benchmark::State& state)
{
    const bool subnormal = state.range(0) != 0;
    const bool flushed = state.range(1) != 0;
    const int block = 512, voices = 16;
    OrvikContext* context = makeContext(block, voices, voices);
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(block) * 2);
    if (subnormal) {
        for (float& s : input) s *= 1e-38f;  // |s| below the smallest normal float
    }
    std::vector<float> output(input.size());
    for (auto _ : state) {
        if (flushed) {
            Orvik_process(context, input.data(), output.data(), block, 2);
        } else {
            context->unityProcess(input.data(), output.data(), block, 2, 2);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block * voices);
    Orvik_delete(context);
}
BENCHMARK(BM_ProcessSubnormalInput)
    ->ArgNames({"subnormal", "flushed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

// The straightforward loop end to end, the baseline for Orvik_process:
// the host's stereo frames split into two arrays, the reference loop per
// voice into a scratch pair, summed into cleared outputs, and the outputs
// put back together frame by frame.
void BM_ReferenceProcess(benchmark::State& state)
{
    constexpr int kFrames = 512;
    const int voices = static_cast<int>(state.range(0));
    mydsp::classInit(bench_signals::kRate);
    std::vector<ReferenceOscillator> refs(static_cast<size_t>(voices));
    for (int i = 0; i < voices; ++i) {
        refs[i].table = mydsp::sineTable();
        refs[i].setRate(bench_signals::kRate);
        refs[i].freq = bench_signals::frequencyOfVoice(i);
    }
    std::vector<float> host = bench_signals::noise(static_cast<size_t>(kFrames) * 2);
    std::vector<float> hostOut(host.size());
    bench_signals::StereoBuffers in(kFrames), scratch(kFrames), out(kFrames);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            in.left[f] = host[2 * f];
            in.right[f] = host[2 * f + 1];
        }
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < kFrames; ++f) out.channels[c][f] = 0.0f;
        }
        for (auto& ref : refs) {
            ref.compute(kFrames, in.channels, scratch.channels);
            for (int c = 0; c < 2; ++c) {
                for (int f = 0; f < kFrames; ++f) out.channels[c][f] += scratch.channels[c][f];
            }
        }
        for (int f = 0; f < kFrames; ++f) {
            hostOut[2 * f] = out.left[f];
            hostOut[2 * f + 1] = out.right[f];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * voices);
}
BENCHMARK(BM_ReferenceProcess)->ArgName("voices")->Arg(1)->Arg(16)->Arg(64);

// The host exchange alone: a one-voice context with no note sounding, so
// that a block costs the (de)interleaving and the zeroed mix.
void BM_ProcessSilent(benchmark::State& state)
{
    constexpr int kFrames = 512;
    OrvikContext* context = makeContext(kFrames, 1, 0);
    std::vector<float> input = bench_signals::noise(static_cast<size_t>(kFrames) * 2);
    std::vector<float> output(input.size());
    for (auto _ : state) {
        Orvik_process(context, input.data(), output.data(), kFrames, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    Orvik_delete(context);
}
BENCHMARK(BM_ProcessSilent);

// Creation, initialisation and deletion, as a host loading a scene does.
void BM_ContextLifecycle(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    for (auto _ : state) {
        OrvikContext* context = Orvik_contextNew(512, voices);
        Orvik_contextInit(context, bench_signals::kRate);
        Orvik_delete(context);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContextLifecycle)->ArgName("voices")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Creation and initialisation alone; the deletion is left out of the time.
void BM_ContextCreateInit(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        OrvikContext* context = Orvik_contextNew(512, voices);
        Orvik_contextInit(context, bench_signals::kRate);
        benchmark::ClobberMemory();
        state.SetIterationTime(secondsSince(start));
        Orvik_delete(context);
    }
}
BENCHMARK(BM_ContextCreateInit)
    ->ArgName("voices")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Note calls are timed in batches of kNotes, each on a free voice (key-on)
// or a playing one (key-off), so no voice is ever stolen; the calls that
// set up the next batch are left out of the time.
constexpr int kNotes = 16;

void BM_KeyOn(benchmark::State& state)
{
    OrvikContext* context = makeContext(512, kNotes, 0);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kNotes; ++i) Orvik_keyOn(context, 0, bench_signals::pitchOfVoice(i), 100);
        state.SetIterationTime(secondsSince(start));
        Orvik_allNotesOff(context, true);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
    Orvik_delete(context);
}
BENCHMARK(BM_KeyOn)->UseManualTime();

void BM_KeyOff(benchmark::State& state)
{
    OrvikContext* context = makeContext(512, kNotes, 0);
    for (auto _ : state) {
        Orvik_allNotesOff(context, true);
        for (int i = 0; i < kNotes; ++i) Orvik_keyOn(context, 0, bench_signals::pitchOfVoice(i), 100);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kNotes; ++i) Orvik_keyOff(context, 0, bench_signals::pitchOfVoice(i), 0);
        state.SetIterationTime(secondsSince(start));
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
    Orvik_delete(context);
}
BENCHMARK(BM_KeyOff)->UseManualTime();

// A move of the wheel with 16 notes sounding: the power of two, then each
// voice's frequency written.
void BM_PitchWheel(benchmark::State& state)
{
    OrvikContext* context = makeContext(512, kNotes, kNotes);
    Orvik_setPitchBendRange(context, 2.0f);
    int wheel = 0;
    for (auto _ : state) {
        Orvik_pitchWheel(context, 0, wheel);
        wheel = (wheel + 397) % 16384;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    Orvik_delete(context);
}
BENCHMARK(BM_PitchWheel);

void BM_SetParameter(benchmark::State& state)
{
    OrvikContext* context = makeContext(512, 16, 16);
    const int volume = Orvik_getParamIndex(context, "volume");
    float value = -24.0f;
    for (auto _ : state) {
        Orvik_setParameterValue(context, volume, value);
        value = value < -12.0f ? value + 0.5f : -24.0f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    Orvik_delete(context);
}
BENCHMARK(BM_SetParameter);

}  // namespace
