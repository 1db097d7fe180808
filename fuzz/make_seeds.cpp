// Writes the generated seed files of the fuzz corpora (make fuzz-seeds):
//   json_decoder/  the writer's descriptions of the plug-in's allocator for
//                  1, 2 and 8 voices, truncated and deeply nested variants,
//                  the flat form, and a tree with every control kind and
//                  the metadata keys the registry acts on;
//   json_roundtrip/ a few byte strings for the tree generator;
//   entry_points/  scripts of host sessions, from ordinary to hostile;
//   midi_file/     MIDI files of formats 0 and 1, both kinds of division,
//                  running status, SysEx and meta events, pedal and bends.
// Usage: orvik_fuzz_seeds CORPUS_DIRECTORY
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dsp/mydsp.h"
#include "fuzz/EntryPointScript.h"
#include "poly/mydsp_poly.h"
#include "support/MidiFileWriter.h"
#include "json/JSONUI.h"

using namespace entry_point_script;

namespace {

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::cerr << "cannot write " << path << "\n";
    return static_cast<bool>(out);
}

std::string describe(dsp& d)
{
    JSONUI writer(d.getNumInputs(), d.getNumOutputs());
    d.metadata(&writer);
    d.buildUserInterface(&writer);
    return writer.JSON(false);
}

std::string allocatorDescription(int voices, bool group)
{
    mydsp_poly allocator(new mydsp(), voices, true, group);
    return describe(allocator);
}

// Groups nested `depth` deep around one slider, as the writer lays them out.
std::string nested(int depth)
{
    JSONUI writer(1, 1);
    float zone = 0.0f;
    for (int i = 0; i < depth; ++i) writer.openVerticalBox(("level " + std::to_string(i)).c_str());
    writer.addVerticalSlider("deep", &zone, 0.5f, 0.0f, 1.0f, 0.01f);
    for (int i = 0; i < depth; ++i) writer.closeBox();
    return writer.JSON(false);
}

// Groups nested deeper than the reader follows, written compactly (the
// writer's indentation would make the text grow with the square of depth).
std::string compactNesting(int depth)
{
    std::string text = "{\"ui\":[";
    for (int i = 0; i < depth; ++i) text += "{\"type\":\"vgroup\",\"label\":\"g\",\"items\":[";
    text += "{\"type\":\"button\",\"label\":\"b\",\"address\":\"/b\"}";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
}

// Every control kind, with the metadata keys the registry builds on.
std::string everyKind()
{
    JSONUI writer(2, 3);
    writer.declare("name", "every kind");
    writer.declare("author", "seed");
    float z[8] = {};
    Soundfile* sound = nullptr;
    writer.declare(nullptr, "tooltip", "the top");
    writer.openTabBox("Tabs / and spaces");
    writer.openHorizontalBox("h");
    writer.declare(&z[0], "acc", "0 0 -10 0 10");
    writer.addButton("press me", &z[0]);
    writer.declare(&z[1], "screencolor", "red");
    writer.addCheckButton("on/off", &z[1]);
    writer.declare(&z[2], "scale", "log");
    writer.declare(&z[2], "unit", "Hz");
    writer.addVerticalSlider("v", &z[2], 100.0f, 20.0f, 20000.0f, 1.0f);
    writer.closeBox();
    writer.openVerticalBox("v");
    writer.declare(&z[3], "gyr", "1 2 -10 0 10");
    writer.declare(&z[3], "scale", "exp");
    writer.addHorizontalSlider("h slider", &z[3], 0.0f, -1.0f, 1.0f, 0.001f);
    writer.addNumEntry("entry", &z[4], 3.0f, 0.0f, 10.0f, 1.0f);
    writer.addHorizontalBargraph("meter h", &z[5], -70.0f, 6.0f);
    writer.addVerticalBargraph("meter v", &z[6], 0.0f, 1.0f);
    writer.addSoundfile("sound", "{'a.wav';'b.wav'}", &sound);
    writer.closeBox();
    writer.closeBox();
    return writer.JSON(false);
}

std::string bytesOf(const ScriptWriter& script)
{
    return std::string(script.bytes().begin(), script.bytes().end());
}

ScriptWriter& newContext(ScriptWriter& s, uint8_t slot, int blockSize, int voices)
{
    return s.op(kNew, slot)
        .u8(ScriptWriter::indexOf(kBlockSizes, blockSize))
        .u8(ScriptWriter::indexOf(kVoiceCounts, voices));
}

ScriptWriter& initContext(ScriptWriter& s, uint8_t slot, int rate)
{
    return s.op(kInit, slot).u8(ScriptWriter::indexOf(kRates, rate));
}

ScriptWriter& processBlock(ScriptWriter& s, uint8_t slot, FrameChoice frames, int channels, uint8_t mode)
{
    return s.op(kProcess, slot).u8(frames).u8(static_cast<uint8_t>(channels + 1)).u8(mode);
}

uint8_t inputMode(InputKind kind, uint8_t flags = 0)
{
    return static_cast<uint8_t>(flags | (kind << kInputShift));
}

// A host doing what hosts do: create, init, play, change values, stop.
std::string ordinarySession()
{
    ScriptWriter s;
    newContext(s, 0, 1024, 8);
    initContext(s, 0, 48000);
    s.op(kKeyOn, 0).u8(60).u8(100);
    s.op(kKeyOn, 0).u8(64).u8(100);
    for (int i = 0; i < 4; ++i) processBlock(s, 0, kBlock, 2, inputMode(kNoise));
    s.op(kSetParam, 0).u8(2 + 2).u8(kValueMid);
    s.op(kReadParams, 0);
    s.op(kKeyOff, 0).u8(60);
    processBlock(s, 0, kBlock, 2, inputMode(kNoise, kInPlace));
    s.op(kAllNotesOff, 0).u8(0);
    s.op(kDelete, 0);
    return bytesOf(s);
}

// Block sizes and rates at and beyond their ends.
std::string extremeSizes()
{
    ScriptWriter s;
    newContext(s, 0, 16384, 8);
    initContext(s, 0, 768000);
    newContext(s, 1, 1, 1);
    initContext(s, 1, 1);
    newContext(s, 2, 8192, 2);
    initContext(s, 2, 192000);
    for (uint8_t slot = 0; slot < 3; ++slot) {
        s.op(kKeyOn, slot).u8(127).u8(127);
        processBlock(s, slot, kBlock, 2, inputMode(kNoise));
        processBlock(s, slot, kBlockPlus1, 8, inputMode(kLoud));
        processBlock(s, slot, kTwoBlocks, 1, inputMode(kNoise, kInPlace));
    }
    initContext(s, 0, 8000);
    processBlock(s, 0, k4096, 2, inputMode(kNoise));
    return bytesOf(s);
}

// What a careless host sends: no init, odd counts, values out of range.
std::string carelessHost()
{
    ScriptWriter s;
    newContext(s, 0, 64, 2);
    processBlock(s, 0, kBlock, 2, inputMode(kNoise));  // before init
    initContext(s, 0, -1);
    for (int channels = 0; channels <= 8; ++channels) processBlock(s, 0, kBlockPlus1, channels, inputMode(kNoise));
    processBlock(s, 0, kZero, 0, inputMode(kSilence, kNullWhenEmpty));
    s.op(kSetParam, 0).u8(2 + 2).u8(kNaN);
    s.op(kSetParam, 0).u8(2 + 1).u8(kInf);
    s.op(kSetParam, 0).u8(0).u8(kAboveMax);      // index -2
    s.op(kSetParam, 0).u8(2 + 5).u8(kValueMin);  // index 5
    s.op(kSetParam, 0).raw(1 << 30).u8(kValueMax);
    s.op(kReadParams, 0);
    processBlock(s, 0, kBlock, 2, inputMode(kNonFinite));
    s.op(kSetParam, 0).u8(2 + 0).u8(kPanicValue);
    processBlock(s, 0, kBlock, 2, inputMode(kConstant)).i32(0x7f800001);  // a signalling NaN
    s.op(kProcess, 0).raw(-1).u8(3).u8(0);                                // negative frame count
    s.op(kProcess, kNullSlot).u8(kBlock).u8(3).u8(0);
    s.op(kQuery, 0).u8(0);
    s.op(kQuery, 0).u8(3).u8(4).u8('f').u8('r').u8('e').u8('q');
    s.op(kDelete, kNullSlot);
    return bytesOf(s);
}

// Notes as no keyboard sends them: marker pitches, huge pitches, stealing.
std::string oddNotes()
{
    ScriptWriter s;
    newContext(s, 1, 17, 3);
    initContext(s, 1, 44100);
    for (int pitch : {-1, -2, -3})
        s.op(kKeyOn, 1).u8(static_cast<uint8_t>(128 + ScriptWriter::indexOf(kSpecialPitches, pitch))).u8(100);
    for (uint8_t pitch = 40; pitch < 46; ++pitch) s.op(kKeyOn, 1).u8(pitch).u8(pitch);  // steals
    s.op(kKeyOn, 1).raw(2147483647).raw(-5);
    s.op(kKeyOff, 1).u8(41);
    s.op(kKeyOff, 1).u8(99);  // not playing
    s.op(kCtrlChange, 1).u8(ScriptWriter::indexOf(kControllers, 123)).u8(0);
    s.op(kCtrlChange, 1).u8(ScriptWriter::indexOf(kControllers, 120)).u8(0);
    s.op(kAllNotesOff, 1).u8(1);
    for (int b = 0; b < 8; ++b) processBlock(s, 1, kBlock, 2, inputMode(kNoise));
    newContext(s, 1, 0, 0);  // replaces the context: no buffers, one voice
    s.op(kKeyOn, 1).u8(60).u8(60);
    processBlock(s, 1, kSeventeen, 2, inputMode(kNoise));
    return bytesOf(s);
}

// A pedalled, bent passage: held key-offs, a re-strike under the pedal,
// the wheel at both ends and ranges the allocator takes in or refuses.
std::string pedalAndWheel()
{
    ScriptWriter s;
    newContext(s, 0, 256, 4);
    initContext(s, 0, 48000);
    s.op(kSustain, 0).u8(1);
    s.op(kBendRange, 0).u8(0);  // 2 semitones
    s.op(kCtrlChange, 0).u8(ScriptWriter::indexOf(kControllers, 64)).u8(127);
    for (uint8_t pitch : {60, 64, 67}) s.op(kKeyOn, 0).u8(pitch).u8(100).op(kKeyOff, 0).u8(pitch);
    s.op(kKeyOn, 0).u8(64).u8(90);
    s.op(kPitchWheel, 0).u8(2);  // 16383
    processBlock(s, 0, kBlock, 2, inputMode(kNoise));
    s.op(kPitchWheel, 0).u8(1);  // 0
    s.op(kBendRange, 0).u8(3);   // 96
    processBlock(s, 0, kBlock, 2, inputMode(kConstant)).i32(0x3f800000);
    s.op(kBendRange, 0).u8(kRaw).i32(0x7fc00000);  // NaN: refused
    s.op(kCtrlChange, 0).u8(ScriptWriter::indexOf(kControllers, 64)).u8(0);
    s.op(kPitchWheel, 0).u8(10);  // beyond the end
    s.op(kKeyOn, 0).u8(127).u8(127);
    s.op(kSustain, 0).u8(0);
    processBlock(s, 0, kTwoBlocks, 2, inputMode(kLoud));
    return bytesOf(s);
}

// A chord under the pedal with a bend and a tempo change, in one track.
std::string midiFormatZero()
{
    using namespace midi_writer;
    const std::string events = tempo(0, 600000) + event(0, {0x90, 60, 100}) + event(0, {64, 100}) +
                               event(0, {0xB0, 64, 127}) + event(96, {0x80, 60, 0}) + event(0, {0x80, 64, 0}) +
                               tempo(48, 400000) + event(0, {0xE0, 0, 0x60}) + event(48, {0xB0, 64, 0});
    return header(0, 1, 96) + track(events);
}

// A tempo track and two more, with what is read and dropped between the
// notes: SysEx both ways, text, program change, pressure, an unknown chunk.
std::string midiFormatOne()
{
    using namespace midi_writer;
    const std::string tempoTrack = meta(0, 0x03, "tempo") + tempo(480, 500000) + tempo(960, 250000);
    const std::string first = event(0, {0xC0, 1}) + event(0, {0xF0, 2, 0x7E, 0xF7}) + event(0, {0x90, 72, 90}) +
                              event(240, {72, 0}) + event(0, {0xD0, 40}) + event(240, {0x90, 74, 90}) +
                              event(480, {0x80, 74, 0});
    const std::string second = event(120, {0x91, 48, 70}) + event(0, {0xA1, 48, 10}) + event(0, {0xF7, 1, 0xF8}) +
                               event(360, {0xE1, 0x7F, 0x7F}) + event(600, {0x81, 48, 0});
    return header(1, 3, 480) + chunk("XYZW", "skipped") + track(tempoTrack) + track(first) + track(second);
}

std::string midiSmpte()
{
    using namespace midi_writer;
    const std::string events = event(0, {0x90, 69, 127}) + event(2997, {0x80, 69, 0});
    return header(0, 1, smpte(29, 100)) + track(events);
}

// Pseudo-random bytes for the tree generator.
std::string randomBytes(uint32_t seed, size_t length)
{
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: orvik_fuzz_seeds CORPUS_DIRECTORY\n";
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;

    const std::string decoder = root + "/json_decoder/";
    for (int voices : {1, 2, 8}) {
        ok &= writeFile(decoder + "allocator-" + std::to_string(voices) + "-voices.json",
                        allocatorDescription(voices, true));
    }
    ok &= writeFile(decoder + "allocator-8-voices-own-controls.json", allocatorDescription(8, false));
    const std::string two = allocatorDescription(2, true);
    for (int quarter = 1; quarter <= 3; ++quarter) {
        ok &= writeFile(decoder + "allocator-2-voices-cut-" + std::to_string(quarter) + "-4.json",
                        two.substr(0, two.size() * static_cast<size_t>(quarter) / 4));
    }
    ok &= writeFile(decoder + "nested-20.json", nested(20));
    ok &= writeFile(decoder + "nested-250-compact.json", compactNesting(250));
    ok &= writeFile(decoder + "flat.json", JSONUI::flatten(allocatorDescription(1, true)));
    ok &= writeFile(decoder + "every-kind.json", everyKind());

    const std::string roundTrip = root + "/json_roundtrip/";
    const size_t lengths[] = {16, 64, 256, 1024};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        ok &= writeFile(roundTrip + "random-" + std::to_string(lengths[i]),
                        randomBytes(static_cast<uint32_t>(i) + 1, lengths[i]));
    }

    const std::string scripts = root + "/entry_points/";
    ok &= writeFile(scripts + "ordinary-session", ordinarySession());
    ok &= writeFile(scripts + "extreme-sizes", extremeSizes());
    ok &= writeFile(scripts + "careless-host", carelessHost());
    ok &= writeFile(scripts + "odd-notes", oddNotes());
    ok &= writeFile(scripts + "pedal-and-wheel", pedalAndWheel());

    const std::string midi = root + "/midi_file/";
    ok &= writeFile(midi + "format-0.mid", midiFormatZero());
    ok &= writeFile(midi + "format-1.mid", midiFormatOne());
    ok &= writeFile(midi + "smpte-29.mid", midiSmpte());
    return ok ? 0 : 1;
}
