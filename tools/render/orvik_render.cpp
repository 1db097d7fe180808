// orvik_render: the demo host. Loads libOrvikPlugin_osc.so with dlopen, plays
// a score on a polyphonic context over an input signal (a sound file or a
// built-in one), writes the result as a WAV file and prints a summary.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DemoScore.h"
#include "PluginLibrary.h"
#include "ScorePlayer.h"
#include "ScoreReader.h"
#include "Signals.h"
#include "TextNumbers.h"

namespace {

// The usage errors exit with 2, every other failure with 1.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

int fail(const std::string& message, int status = kFailure)
{
    std::fprintf(stderr, "orvik_render: %s\n", message.c_str());
    return status;
}

// For the steps that answer with true or false.
bool refuse(const std::string& message)
{
    fail(message);
    return false;
}

// One context of the loaded plug-in, deleted when it goes out of scope.
class Context {
public:
    Context(const PluginLibrary& plugin, int block, int voices)
        : fPlugin(plugin), fContext(plugin.contextNew(block, voices))
    {}
    ~Context()
    {
        if (fContext) fPlugin.destroy(fContext);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    OrvikContext* get() const { return fContext; }

private:
    const PluginLibrary& fPlugin;
    OrvikContext* fContext;
};

// Sends the plug-in's standard output (where it reports stolen voices) to a
// temporary file while the score plays, so that the host can count the
// reports.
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
    int unmatchedOffs = 0;
};

void countReports(const std::vector<std::string>& lines, RenderStats& stats)
{
    for (const std::string& line : lines) {
        if (line.rfind("Steal release voice", 0) == 0) ++stats.stolenReleasing;
        if (line.rfind("Steal playing voice", 0) == 0) ++stats.stolenPlaying;
        if (line.rfind("Playing pitch = ", 0) == 0) ++stats.unmatchedOffs;
    }
}

int listParameterTable(const PluginLibrary& plugin, const Options& options)
{
    Context context(plugin, options.block, options.voices);
    if (!context.get()) return fail("the plug-in could not create a context");
    plugin.contextInit(context.get(), options.rate);
    const std::vector<ParameterInfo> parameters = listParameters(plugin, context.get());
    size_t pathWidth = 4, labelWidth = 5;
    for (const ParameterInfo& p : parameters) {
        pathWidth = std::max(pathWidth, p.path.size());
        labelWidth = std::max(labelWidth, p.label.size());
    }
    std::printf("parameters with %d voice%s:\n", options.voices, options.voices > 1 ? "s" : "");
    std::printf("index  %-*s  %-*s  %-9s  %-9s  %s\n", static_cast<int>(pathWidth), "path",
                static_cast<int>(labelWidth), "label", "min", "max", "init");
    for (const ParameterInfo& p : parameters)
        std::printf("%-5d  %-*s  %-*s  %-9s  %-9s  %s\n", p.index, static_cast<int>(pathWidth), p.path.c_str(),
                    static_cast<int>(labelWidth), p.label.c_str(), formatShortest(p.min).c_str(),
                    formatShortest(p.max).c_str(), formatShortest(p.init).c_str());
    return 0;
}

std::string formatSeconds(long frames, int rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / rate);
    return text;
}

double toDb(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY;
}

const char* formatName(SampleFormat format)
{
    switch (format) {
        case SampleFormat::Pcm16: return "pcm16";
        case SampleFormat::Pcm24: return "pcm24";
        case SampleFormat::Float: break;
    }
    return "float";
}

struct Summary {
    std::string score;
    std::string parametersBefore;  // their values, --set applied
    std::string parametersAfter;
    RenderStats stats;
    Clipping clipping;
};

void printSummary(const Options& options, const Signal& signal, const Summary& summary)
{
    const RenderStats& stats = summary.stats;
    std::printf("orvik_render: wrote %s\n", options.output.c_str());
    std::printf("  plugin   %s\n", options.plugin.c_str());
    std::printf("  input    %s\n", signal.description.c_str());
    std::printf("  score    %s\n", summary.score.c_str());
    std::printf("  length   %ld frames, %s at %d Hz, blocks of %d or fewer\n", signal.frames(),
                formatSeconds(signal.frames(), signal.rate).c_str(), signal.rate, options.block);
    std::printf("  format   %s", formatName(options.format));
    if (options.format != SampleFormat::Float) std::printf(", %ld samples clipped", summary.clipping.samples);
    std::printf("\n  voices   %d\n", options.voices);
    std::printf("  params   before the score: %s\n", summary.parametersBefore.c_str());
    std::printf("           after it:         %s\n", summary.parametersAfter.c_str());
    std::printf("  notes    %d played, %d voices stolen (%d releasing, %d playing); unmatched key-offs: %d\n",
                stats.notesPlayed, stats.stolenReleasing + stats.stolenPlaying, stats.stolenReleasing,
                stats.stolenPlaying, stats.unmatchedOffs);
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

std::string parameterValues(const PluginLibrary& plugin, OrvikContext* context)
{
    std::string values;
    for (const ParameterInfo& p : listParameters(plugin, context)) {
        if (!values.empty()) values += ", ";
        values += p.label + " " + formatShortest(plugin.getParameterValue(context, p.index));
    }
    return values;
}

std::string scoreLocation(const std::string& path, const ScoreError& error)
{
    return path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
}

// The whole file; false when it cannot be opened or read to its end.
bool readWholeFile(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool ok = !std::ferror(file);  // a directory opens, then fails to read
    std::fclose(file);
    return ok;
}

// The score's events, as written; false after reporting an error.
bool readScoreFile(const std::string& path, std::vector<ScoreEvent>& events)
{
    std::string text;
    if (!readWholeFile(path, text)) return refuse("cannot read score '" + path + "': " + std::strerror(errno));
    ScoreError error;
    return ScoreReader::read(text, events, error) || refuse(scoreLocation(path, error));
}

// The input signal and its length: without a score, the sound file's or
// --seconds; with one, up to the last event plus the tail, a sound file
// being cut or padded with silence to that.
bool loadInput(const Options& options, const std::vector<ScoreEvent>& score, Signal& signal)
{
    std::string error;
    if (!options.input.empty()) error = loadSignal(options.input, signal);
    if (!error.empty()) return refuse(error);
    const int rate = options.input.empty() ? options.rate : signal.rate;
    long frames = options.input.empty() ? std::lround(options.seconds * rate) : signal.frames();
    if (!options.score.empty()) {
        long last = 0;
        for (const ScoreEvent& event : score) last = std::max(last, event.time.frameAt(rate));
        if (last > std::lround(ScoreReader::kMaxSeconds * rate))
            return refuse("the score's last event lies past 600 s at " + std::to_string(rate) + " Hz");
        frames = last + std::lround(options.tail * rate);
        if (frames < 1) return refuse("the score and its tail last no time at all: nothing to render");
    }
    if (options.input.empty()) {
        makeSignal(options.signal, frames, rate, signal);
    } else if (frames != signal.frames()) {
        signal.description += ", " + formatSeconds(signal.frames(), rate) +
                              (frames < signal.frames() ? " cut to " : " padded with silence to ") +
                              formatSeconds(frames, rate);
        signal.resize(frames);
    }
    return true;
}

// --volume, then every --set in order; false after reporting an error.
bool applySettings(const PluginLibrary& plugin, OrvikContext* context, const Options& options)
{
    std::vector<std::pair<std::string, double>> settings = {{"volume", options.volume}};
    settings.insert(settings.end(), options.settings.begin(), options.settings.end());
    for (const auto& [name, value] : settings) {
        std::string error;
        const int index = findParameter(plugin, context, name, value, error);
        if (index < 0) {
            fail(error + " (see --list)", kUsageError);
            return false;
        }
        plugin.setParameterValue(context, index, static_cast<float>(value));
    }
    return true;
}

// Everything after the options are read and the plug-in is loaded.
int run(const PluginLibrary& plugin, const Options& options)
{
    if (options.list) return listParameterTable(plugin, options);

    std::vector<ScoreEvent> score;
    if (!options.score.empty() && !readScoreFile(options.score, score)) return kFailure;
    Signal signal;
    if (!loadInput(options, score, signal)) return kFailure;

    Context context(plugin, options.block, options.voices);
    if (!context.get()) return fail("the plug-in could not create a context");
    plugin.contextInit(context.get(), signal.rate);
    if (!applySettings(plugin, context.get(), options)) return kUsageError;

    Summary summary;
    summary.parametersBefore = parameterValues(plugin, context.get());
    ScorePlayer player(plugin, context.get(), options.block);
    std::vector<TimedEvent> events;
    if (options.score.empty()) {
        events = demoScore(signal.frames(), signal.rate);
        summary.score = "the demo score, repeated";
    } else {
        ScoreError error;
        if (!player.schedule(score, signal.rate, events, error)) return fail(scoreLocation(options.score, error));
        summary.score = options.score + ", " + std::to_string(events.size()) + " events";
    }

    StdoutCapture capture;
    player.play(events, signal.samples.data(), signal.frames());
    countReports(capture.finish(), summary.stats);
    summary.stats.notesPlayed = player.notesPlayed();
    summary.parametersAfter = parameterValues(plugin, context.get());

    if (options.format != SampleFormat::Float) summary.clipping = findClipping(signal);
    const std::string error = writeWav(options.output, signal, options.format);
    if (!error.empty()) return fail(error);
    if (summary.clipping.samples > 0)
        std::fprintf(stderr,
                     "orvik_render: %ld of %zu samples clipped in %s, the largest %.6f (%+.2f dBFS); "
                     "lower the volume or write --format float\n",
                     summary.clipping.samples, signal.samples.size(), formatName(options.format), summary.clipping.peak,
                     toDb(summary.clipping.peak));
    printSummary(options, signal, summary);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::string usageError = parseCommandLine(argc, argv, options);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!usageError.empty()) return fail(usageError + " (see --help)", kUsageError);
    PluginLibrary plugin;
    std::string error;
    if (!plugin.open(options.plugin, error)) return fail("cannot load the plug-in: " + error);
    return run(plugin, options);
}
