/*
 * Turns the command line of orvik_render into an Options and holds its help text. parseCommandLine
 * walks the arguments once, and parseValue checks and stores each value. Rules between options
 * come after the loop, since options may stand in any order, and they use the set of names given
 * as well as the values. Errors come back as text; an empty string means success, also for --help
 * and --list, which show only in options. After an error options may be partly filled in.
 */
#include "CommandLine.h"

#include <set>

#include "Printable.h"
#include "RenderLimits.h"
#include "ScoreReader.h"
#include "TextNumbers.h"

#ifndef ORVIK_DEFAULT_PLUGIN
// It has to be a string literal, as ORVIK_PLUGIN_NAMES has to be: the help text joins both to the
// literals around them at compile time.
#define ORVIK_DEFAULT_PLUGIN "libOrvikPlugin_osc.so"
#endif
// The library of the DSP `name` in this build: the default's folder, prefix
// and suffix around OrvikPlugin_<name>; the names built.
#ifndef ORVIK_PLUGIN_FOLDER
#define ORVIK_PLUGIN_FOLDER "."
// Only the folder is tested above, so a build that defines it must define the prefix, the suffix
// and the names as well, or the uses below do not compile.
#define ORVIK_PLUGIN_PREFIX "lib"
#define ORVIK_PLUGIN_SUFFIX ".so"
#define ORVIK_PLUGIN_NAMES "osc"
#endif

Options::Options() : plugin(ORVIK_DEFAULT_PLUGIN)
{}

namespace {

// Ranges and defaults are written by hand here and must be changed together with parseValue and
// the initial values in Options: "1 to 4096" for --block repeats the bounds passed to parseIntIn,
// and the upper end of --rate is kMaxRate there. Only the library names come from macros.
const char kOptions[] = "usage: orvik_render [options]\n"
                        "Plays a score through libOrvikPlugin_osc.so over an input signal and writes\n"
                        "the result to a WAV file, each event at its exact frame.\n"
                        "\n"
                        "  --score FILE     the score to play: one event per line, a time in seconds\n"
                        "                   (1.5) or frames (72000f), then one of\n"
                        "                     on PITCH VELOCITY    off PITCH    set NAME VALUE\n"
                        "                     cc CONTROLLER VALUE  pitchbend 0..16383 (8192 centre)\n"
                        "                     allnotesoff [hard]\n"
                        "                   '#' starts a comment. Or a Standard MIDI File (format 0\n"
                        "                   or 1, known by its header): its notes, controllers and\n"
                        "                   bends, every track, each at its exact frame. The render\n"
                        "                   lasts until the last event plus --tail. Without a score,\n"
                        "                   a demo of chords and runs repeats over the input\n"
                        "  --events FILE    also write the events as played: a score in frames\n"
                        "  --tail S         seconds rendered after a score's last event, 0 to 600 [1]\n"
                        "  --set NAME=VALUE a parameter's value from the start, by path or label\n"
                        "                   (repeatable; --list shows them)\n"
                        "  --list           print the plug-in's parameters for --voices and exit\n"
                        "  --input FILE     input sound file (any format libsndfile reads); mono is\n"
                        "                   played on both channels, channels past two are dropped\n"
                        "  --signal NAME    built-in input when no file is given: chord, noise or dc\n"
                        "                   (dc turns the voices into plain sine tones) [chord]\n"
                        "  --seconds S      length of the built-in signal without a score, 0.5 to 600 [6]\n"
                        "  --output FILE    WAV file to write [orvik_demo.wav]\n"
                        "  --plot FILE.png  also draw the render: each channel's waveform, a\n"
                        "                   spectrogram and the score's events over time\n"
                        "  --format F       float (exactly what the plug-in produced), pcm24 or pcm16;\n"
                        "                   an integer format reports clipped samples [float]\n"
                        "  --voices N       voices of the context, 1 to 256 [8]\n"
                        "  --block N        most frames per processing call, 1 to 4096 [512]\n"
                        "  --rate HZ        sample rate of the built-in signal, 8000 to 192000 [48000]\n"
                        "  --volume DB      the voices' volume, -96 to 0 (same as --set volume=DB) [-12]\n"
                        "  --release S      seconds in which a released note fades out by 60 dB, 0 to\n"
                        "                   10; 0 lets it sound until its own output is silent, which\n"
                        "                   with a sounding input is never [0.05; 0 for a plug-in with\n"
                        "                   a gate, whose voices end their notes themselves]\n"
                        "  --velocity V     on: a note's velocity sets its loudness; off: every\n"
                        "                   velocity sounds the same [on]. --release 0 --velocity off\n"
                        "                   plays as the plug-in does by default\n"
                        "  --sustain S      on: controller 64 is the sustain pedal, holding key-offs\n"
                        "                   while it is down; off: it does nothing [on]\n"
                        "  --bend-range N   semitones the pitch wheel's ends bend, 0 to 96 [2]\n"
                        "  --plugin PATH    the plug-in library to load [" ORVIK_DEFAULT_PLUGIN "]\n"
                        "  --dsp NAME       the plug-in library this build made for that DSP, by\n"
                        "                   name: " ORVIK_PLUGIN_NAMES "\n"
                        "  --help           this text\n"
                        "\n"
                        "On a terminal, standard error shows the render's progress.\n";

}  // namespace

// Unlike the text in kOptions, most limits are built from the constants themselves, so they follow
// a change. The shift by 20 gives whole MiB, 4194304 bytes becoming 4, and rounds down anything in
// between.
std::string usage()
{
    return std::string(kOptions) + "Limits: a score file holds at most " +
           std::to_string(ScoreReader::kMaxBytes >> 20) + " MiB, a line of it " +
           std::to_string(ScoreReader::kMaxLineBytes) + " bytes, and\n" + std::to_string(ScoreReader::kMaxEvents) +
           " events; a MIDI file " + std::to_string(MidiFile::kMaxTracks) + " tracks and " +
           std::to_string(MidiFile::kMaxEvents) + " events;\nan input file's sample rate is 1 to " +
           std::to_string(kMaxRate) + " Hz; a render\nlasts at most " + formatShortest(kMaxRenderSeconds) +
           " s (events up to 600 s, then the tail).\n";
}

namespace {

// Both ends are allowed, and value is written only on success: 0 for --voices, whose range is 1 to
// 256, returns false and leaves the old number in place.
bool parseIntIn(const std::string& text, int low, int high, int& value)
{
    int parsed = 0;
    if (!parseWhole(text, parsed) || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Works as parseIntIn does. Both comparisons are false for a NaN, so the range holds only as long
// as parseReal refuses one.
bool parseRealIn(const std::string& text, double low, double high, double& value)
{
    double parsed = 0.0;
    if (!parseReal(text, parsed) || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// NAME=VALUE, the value a number; its range is the plug-in's to check.
bool parseSetting(const std::string& text, std::vector<std::pair<std::string, double>>& settings)
{
    const size_t equals = text.find('=');
    double value = 0.0;
    // npos is ruled out before substr, because npos + 1 wraps to 0 and the whole text would be
    // read as the value: "5" would pass without a name. Position 0 means an empty name. The first
    // = splits, so a name cannot contain one.
    if (equals == 0 || equals == std::string::npos || !parseReal(text.substr(equals + 1), value)) return false;
    settings.emplace_back(text.substr(0, equals), value);
    return true;
}

bool parseFormat(const std::string& text, SampleFormat& format)
{
    if (text == "float")
        format = SampleFormat::Float;
    else if (text == "pcm24")
        format = SampleFormat::Pcm24;
    else if (text == "pcm16")
        format = SampleFormat::Pcm16;
    else
        return false;
    return true;
}

// Longer release times the plug-in would take as this one.
constexpr double kMaxReleaseSeconds = 10.0;

bool parseSwitch(const std::string& text, bool& value)
{
    if (text != "on" && text != "off") return false;
    value = text == "on";
    return true;
}

// Must match the branches of parseValue: a name listed here without a branch there would be
// accepted and its value dropped, and a branch without an entry here is never reached. Options
// without a value are handled before this set is asked.
const std::set<std::string> kValueOptions = {"--input",    "--signal",  "--output",     "--voices", "--block",
                                             "--rate",     "--seconds", "--volume",     "--plugin", "--score",
                                             "--tail",     "--set",     "--format",     "--plot",   "--release",
                                             "--velocity", "--sustain", "--bend-range", "--events", "--dsp"};

// A DSP's name as orvik_add_plugin takes it: lower-case letters, digits, _.
bool isDspName(const std::string& name)
{
    // The name becomes part of a file path, so a slash or a dot must not get in: "osc" passes,
    // while "../osc", "Osc" and "2osc" do not.
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Reads the value of one option; false when it is not valid for it.
bool parseValue(const std::string& name, const std::string& value, Options& options)
{
    if (name == "--input")
        options.input = value;
    else if (name == "--output")
        options.output = value;
    else if (name == "--plugin")
        options.plugin = value;
    else if (name == "--dsp") {
        // With the fallback macros "osc" gives ./libOrvikPlugin_osc.so. The path is stored even
        // for a name refused on the next line, but parseCommandLine then stops with an error.
        options.plugin =
            std::string(ORVIK_PLUGIN_FOLDER "/" ORVIK_PLUGIN_PREFIX "OrvikPlugin_") + value + ORVIK_PLUGIN_SUFFIX;
        return isDspName(value);
    } else if (name == "--score")
        options.score = value;
    else if (name == "--plot") {
        options.plot = value;
        return !value.empty();
    } else if (name == "--signal") {
        options.signal = value;
        return value == "chord" || value == "noise" || value == "dc";
    } else if (name == "--voices")
        return parseIntIn(value, 1, 256, options.voices);
    else if (name == "--block")
        return parseIntIn(value, 1, 4096, options.block);
    else if (name == "--rate")
        return parseIntIn(value, 8000, kMaxRate, options.rate);
    else if (name == "--seconds")
        return parseRealIn(value, 0.5, 600.0, options.seconds);
    else if (name == "--tail")
        return parseRealIn(value, 0.0, 600.0, options.tail);
    else if (name == "--volume")
        return parseRealIn(value, -96.0, 0.0, options.volume);
    else if (name == "--release")
        return parseRealIn(value, 0.0, kMaxReleaseSeconds, options.release);
    else if (name == "--velocity")
        return parseSwitch(value, options.velocity);
    else if (name == "--sustain")
        return parseSwitch(value, options.sustain);
    else if (name == "--bend-range")
        return parseRealIn(value, 0.0, 96.0, options.bendRange);
    else if (name == "--events") {
        // An empty name means no events file in the checks of parseCommandLine, so an empty one
        // given on purpose is refused here.
        options.events = value;
        return !value.empty();
    } else if (name == "--set")
        return parseSetting(value, options.settings);
    else if (name == "--format")
        return parseFormat(value, options.format);
    return true;
}

}  // namespace

std::string parseCommandLine(int argc, char** argv, Options& options)
{
    // Names seen with a valid value. Options alone cannot tell a given value from an equal
    // default: --tail 1 looks the same as no --tail.
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Help ends the parse at once: what follows is not looked at and the checks after the loop
        // are skipped. An error earlier on the line still comes first.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return "";
        }
        if (name == "--list") {
            options.list = true;
            continue;
        }
        if (!kValueOptions.count(name)) return "unknown option '" + printable(name) + "'";
        if (i + 1 >= argc) return "option " + name + " needs a value";
        // The next argument is the value whatever it looks like, so --volume -6 works and --output
        // --list names a file '--list'. An option given twice keeps its last value, except --set,
        // which adds to the list.
        const std::string value = argv[++i];
        if (!parseValue(name, value, options)) {
            if (name == "--set") return "--set takes NAME=VALUE, VALUE a number; found '" + printable(value) + "'";
            return "invalid value for " + name + ": '" + printable(value) + "'";
        }
        given.insert(name);
    }
    // Lets a reader of options tell a given release time from the default, which by the help text
    // differs for a plug-in with a gate.
    options.releaseGiven = given.count("--release") > 0;
    // Both write options.plugin, so the later one would win without a word.
    if (given.count("--plugin") && given.count("--dsp")) return "--plugin and --dsp both name the library: give one";
    if (options.output.empty()) return "the output file name is empty";
    if (options.plot == options.output) return "--plot needs a file of its own, not the --output file";
    // Events and plot can both be absent and then compare equal, hence the test for an empty name.
    // The output needs none, as an empty one has been refused by now.
    if (options.events == options.output || (!options.events.empty() && options.events == options.plot))
        return "--events needs a file of its own";
    // An option that would have no effect is refused rather than ignored.
    if (!options.score.empty() && given.count("--seconds"))
        return "--seconds sets the length without a score; a score lasts until its last event plus --tail";
    if (options.score.empty() && given.count("--tail"))
        return "--tail is the time after a score's end: it needs --score";
    // With several of the three given, the message names the first in this list, not the first
    // typed.
    for (const char* name : {"--signal", "--seconds", "--rate"})
        if (!options.input.empty() && given.count(name))
            return std::string(name) + " describes the built-in signal: it cannot go with --input";
    return "";
}
