// orvik_render: the demo host. Loads libOrvikPlugin_osc.so with dlopen, plays
// a short score on a polyphonic context over an input signal (a WAV file or
// a built-in one), writes the result as a WAV file and prints a summary.
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PluginLibrary.h"

#ifndef ORVIK_DEFAULT_PLUGIN
#define ORVIK_DEFAULT_PLUGIN "libOrvikPlugin_osc.so"
#endif

namespace {

constexpr int kChannels = 2;  // the osc DSP is stereo; the host always feeds two

struct Options {
    std::string plugin = ORVIK_DEFAULT_PLUGIN;
    std::string input;  // empty: built-in signal
    std::string signal = "chord";
    std::string output = "orvik_demo.wav";
    int voices = 8;
    int block = 512;
    int rate = 48000;
    double seconds = 6.0;
    double volume = -12.0;
};

const char kUsage[] = "usage: orvik_render [options]\n"
                      "Plays a short score through libOrvikPlugin_osc.so over an input signal\n"
                      "and writes the result to a WAV file.\n"
                      "\n"
                      "  --input FILE     input sound file (any format libsndfile reads); mono is\n"
                      "                   played on both channels, channels past two are dropped\n"
                      "  --signal NAME    built-in input when no file is given: chord, noise or dc\n"
                      "                   (dc turns the voices into plain sine tones) [chord]\n"
                      "  --output FILE    WAV file to write [orvik_demo.wav]\n"
                      "  --voices N       voices of the context, 1 or more [8]\n"
                      "  --block N        frames per processing call, 1 to 4096 [512]\n"
                      "  --rate HZ        sample rate of the built-in signal [48000]\n"
                      "  --seconds S      length of the built-in signal, 0.5 to 600 [6]\n"
                      "  --volume DB      the voices' volume, -96 to 0 [-12]\n"
                      "  --plugin PATH    the plug-in library to load [" ORVIK_DEFAULT_PLUGIN "]\n"
                      "  --help           this text\n";

bool parseInt(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno || end == text || *end || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parseReal(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text, &end);
    if (errno || end == text || *end || !(parsed >= low && parsed <= high)) return false;
    value = parsed;
    return true;
}

// Returns an empty text on success, else the error to print.
std::string parseOptions(int argc, char** argv, Options& options, bool& help)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            help = true;
            return "";
        }
        const bool known = name == "--input" || name == "--signal" || name == "--output" || name == "--voices" ||
                           name == "--block" || name == "--rate" || name == "--seconds" || name == "--volume" ||
                           name == "--plugin";
        if (!known) return "unknown option '" + name + "'";
        if (i + 1 >= argc) return "option " + name + " needs a value";
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--input")
            options.input = value;
        else if (name == "--output")
            options.output = value;
        else if (name == "--plugin")
            options.plugin = value;
        else if (name == "--signal") {
            options.signal = value;
            ok = options.signal == "chord" || options.signal == "noise" || options.signal == "dc";
        } else if (name == "--voices")
            ok = parseInt(value, 1, 256, options.voices);
        else if (name == "--block")
            ok = parseInt(value, 1, 4096, options.block);
        else if (name == "--rate")
            ok = parseInt(value, 8000, 192000, options.rate);
        else if (name == "--seconds")
            ok = parseReal(value, 0.5, 600.0, options.seconds);
        else if (name == "--volume")
            ok = parseReal(value, -96.0, 0.0, options.volume);
        if (!ok) return "invalid value for " + name + ": '" + value + "'";
    }
    if (options.output.empty()) return "the output file name is empty";
    return "";
}

struct Signal {
    std::vector<float> samples;  // interleaved stereo
    int rate = 0;
    std::string description;
    long frames() const { return static_cast<long>(samples.size() / kChannels); }
};

std::string loadSignal(const std::string& path, Signal& signal)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return "cannot read input '" + path + "': " + sf_strerror(nullptr);
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (read <= 0) return "input '" + path + "' holds no audio";
    signal.rate = info.samplerate;
    signal.samples.resize(static_cast<size_t>(read) * kChannels);
    for (sf_count_t f = 0; f < read; ++f) {
        const float* frame = &frames[static_cast<size_t>(f) * info.channels];
        signal.samples[f * kChannels] = frame[0];
        signal.samples[f * kChannels + 1] = info.channels > 1 ? frame[1] : frame[0];
    }
    signal.description =
        path + " (" + std::to_string(info.channels) + " channel" + (info.channels > 1 ? "s" : "") + ")";
    return "";
}

void makeSignal(const Options& options, Signal& signal)
{
    const long frames = std::lround(options.seconds * options.rate);
    signal.rate = options.rate;
    signal.samples.assign(static_cast<size_t>(frames) * kChannels, 0.0f);
    signal.description = "built-in " + options.signal;
    std::minstd_rand noise(2026);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    // An A minor chord of soft sawtooth-like tones, slightly apart per channel.
    const double chord[] = {110.0, 220.0, 261.63, 329.63};
    for (long f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / options.rate;
        for (int c = 0; c < kChannels; ++c) {
            double value = 0.0;
            if (options.signal == "dc")
                value = 1.0;
            else if (options.signal == "noise")
                value = uniform(noise);
            else
                for (double hz : chord)
                    for (int partial = 1; partial <= 4; ++partial)
                        value += 0.06 / partial * std::sin(2.0 * M_PI * hz * (1.0 + 0.002 * c) * partial * t);
            signal.samples[f * kChannels + c] = static_cast<float>(value);
        }
    }
}

struct NoteEvent {
    long frame;
    bool on;
    int pitch;
};

// Four chords of four notes, then a run of eight quick notes, repeated over
// the whole length; everything is let go a quarter second before the end.
std::vector<NoteEvent> makeScore(long frames, int rate)
{
    const int chords[][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 52, 55, 60}, {55, 59, 62, 67}};
    const int run[] = {69, 72, 76, 81, 84, 81, 76, 72};
    const long chordLength = rate;  // one second per chord
    const long runStep = rate / 8;  // eight notes a second
    const long end = frames - rate / 4;
    std::vector<NoteEvent> score;
    long t = 0;
    while (t < end) {
        for (const auto& chord : chords) {
            if (t >= end) break;
            for (int pitch : chord) score.push_back({t, true, pitch});
            t += chordLength;
            for (int pitch : chord) score.push_back({std::min(t, end), false, pitch});
        }
        for (int pitch : run) {
            if (t >= end) break;
            score.push_back({t, true, pitch});
            t += runStep;
            score.push_back({std::min(t, end), false, pitch});
        }
    }
    return score;
}

// Sends the plug-in's standard output (where it reports stolen voices) to a
// temporary file while the score plays, so the demo can count the reports.
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        fFile = std::tmpfile();
        fSaved = dup(STDOUT_FILENO);
        if (fFile && fSaved >= 0) dup2(fileno(fFile), STDOUT_FILENO);
    }
    // Restores standard output and returns the captured lines.
    std::vector<std::string> finish()
    {
        std::vector<std::string> lines;
        std::fflush(stdout);
        if (fSaved >= 0) {
            dup2(fSaved, STDOUT_FILENO);
            close(fSaved);
            fSaved = -1;
        }
        if (!fFile) return lines;
        std::rewind(fFile);
        char line[512];
        while (std::fgets(line, sizeof line, fFile)) lines.emplace_back(line);
        std::fclose(fFile);
        fFile = nullptr;
        return lines;
    }
    ~StdoutCapture() { finish(); }

private:
    std::FILE* fFile = nullptr;
    int fSaved = -1;
};

struct RenderStats {
    int notesPlayed = 0;
    int stolenReleasing = 0;
    int stolenPlaying = 0;
};

bool render(const PluginLibrary& plugin, const Options& options, Signal& signal, RenderStats& stats)
{
    OrvikContext* context = plugin.contextNew(options.block, options.voices);
    if (!context) return false;
    plugin.contextInit(context, signal.rate);
    const int volume = plugin.getParamIndex(context, "volume");
    plugin.setParameterValue(context, volume, static_cast<float>(options.volume));

    const std::vector<NoteEvent> score = makeScore(signal.frames(), signal.rate);
    size_t next = 0;
    StdoutCapture capture;
    for (long frame = 0; frame < signal.frames(); frame += options.block) {
        // Events take effect at the block that contains them.
        const long blockEnd = frame + options.block;
        for (; next < score.size() && score[next].frame < blockEnd; ++next) {
            const NoteEvent& e = score[next];
            if (e.on) {
                plugin.keyOn(context, 0, e.pitch, 100);
                ++stats.notesPlayed;
            } else {
                plugin.keyOff(context, 0, e.pitch, 0);
            }
        }
        if (next == score.size() && signal.frames() - frame <= signal.rate / 4) {
            plugin.allNotesOff(context, true);  // the tail is silence
        }
        const int count = static_cast<int>(std::min<long>(options.block, signal.frames() - frame));
        float* buffer = &signal.samples[static_cast<size_t>(frame) * kChannels];
        plugin.process(context, buffer, buffer, count, kChannels);  // in place, as Unity does
    }
    for (const std::string& line : capture.finish()) {
        if (line.rfind("Steal release voice", 0) == 0) ++stats.stolenReleasing;
        if (line.rfind("Steal playing voice", 0) == 0) ++stats.stolenPlaying;
    }
    plugin.destroy(context);
    return true;
}

// Writes next to the destination and renames on success, so a failed run
// never leaves a partial file under the requested name.
std::string writeWav(const std::string& path, const Signal& signal)
{
    const std::string partial = path + ".partial." + std::to_string(getpid());
    SF_INFO info = {};
    info.samplerate = signal.rate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (!file) return "cannot write '" + path + "': " + sf_strerror(nullptr);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(file, signal.samples.data(), signal.frames());
    const int closed = sf_close(file);
    if (written != signal.frames() || closed != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return "cannot write '" + path + "'";
    }
    return "";
}

double toDb(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY;
}

void printSummary(const Options& options, const Signal& signal, const RenderStats& stats)
{
    std::printf("orvik_render: wrote %s\n", options.output.c_str());
    std::printf("  plugin   %s\n", options.plugin.c_str());
    std::printf("  input    %s\n", signal.description.c_str());
    std::printf("  length   %ld frames, %.3f s at %d Hz, blocks of %d\n", signal.frames(),
                static_cast<double>(signal.frames()) / signal.rate, signal.rate, options.block);
    std::printf("  voices   %d at %.1f dB\n", options.voices, options.volume);
    std::printf("  notes    %d played, %d voices stolen (%d releasing, %d playing)\n", stats.notesPlayed,
                stats.stolenReleasing + stats.stolenPlaying, stats.stolenReleasing, stats.stolenPlaying);
    std::printf("  channel  peak       peak dBFS  RMS        RMS dBFS\n");
    for (int c = 0; c < kChannels; ++c) {
        double peak = 0.0, energy = 0.0;
        for (long f = 0; f < signal.frames(); ++f) {
            const double v = signal.samples[f * kChannels + c];
            peak = std::max(peak, std::fabs(v));
            energy += v * v;
        }
        const double rms = std::sqrt(energy / std::max(1L, signal.frames()));
        std::printf("  %-7d  %-9.6f  %-9.2f  %-9.6f  %.2f\n", c, peak, toDb(peak), rms, toDb(rms));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    bool help = false;
    const std::string usageError = parseOptions(argc, argv, options, help);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!usageError.empty()) {
        std::fprintf(stderr, "orvik_render: %s (see --help)\n", usageError.c_str());
        return 2;
    }

    Signal signal;
    if (!options.input.empty()) {
        const std::string error = loadSignal(options.input, signal);
        if (!error.empty()) {
            std::fprintf(stderr, "orvik_render: %s\n", error.c_str());
            return 1;
        }
    } else {
        makeSignal(options, signal);
    }

    PluginLibrary plugin;
    std::string error;
    if (!plugin.open(options.plugin, error)) {
        std::fprintf(stderr, "orvik_render: cannot load the plug-in: %s\n", error.c_str());
        return 1;
    }
    RenderStats stats;
    if (!render(plugin, options, signal, stats)) {
        std::fprintf(stderr, "orvik_render: the plug-in could not create a context\n");
        return 1;
    }
    error = writeWav(options.output, signal);
    if (!error.empty()) {
        std::fprintf(stderr, "orvik_render: %s\n", error.c_str());
        return 1;
    }
    printSummary(options, signal, stats);
    return 0;
}
