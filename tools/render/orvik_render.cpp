// orvik_render: the demo host. Loads libOrvikPlugin_osc.so with dlopen, plays
// a score on a polyphonic context over an input signal (a sound file or a
// built-in one), writes the result as a WAV file and prints a summary.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DemoScore.h"
#include "PartialFile.h"
#include "Plot.h"
#include "PluginLibrary.h"
#include "Printable.h"
#include "Progress.h"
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

struct RenderStats {
    int notesPlayed = 0;
    int stolenReleasing = 0;
    int stolenPlaying = 0;
    int unmatchedOffs = 0;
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
    // Restores standard output and counts the captured reports, a line at a
    // time: a long render may leave many.
    void finish(RenderStats& stats)
    {
        restore();
        if (!fFile) return;
        std::rewind(fFile);
        char line[512];
        while (std::fgets(line, sizeof line, fFile)) count(line, stats);
        std::fclose(fFile);
        fFile = nullptr;
    }
    ~StdoutCapture()
    {
        restore();
        if (fFile) std::fclose(fFile);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

private:
    void restore()
    {
        std::fflush(stdout);
        if (fSaved < 0) return;
        dup2(fSaved, STDOUT_FILENO);
        close(fSaved);
        fSaved = -1;
    }

    static void count(const std::string& line, RenderStats& stats)
    {
        if (line.rfind("Steal release voice", 0) == 0) ++stats.stolenReleasing;
        if (line.rfind("Steal playing voice", 0) == 0) ++stats.stolenPlaying;
        if (line.rfind("Playing pitch = ", 0) == 0) ++stats.unmatchedOffs;
    }

    std::FILE* fFile = nullptr;
    int fSaved = -1;
};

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
    std::printf("index  %-*s  %-*s  %-4s  %-9s  %-9s  %s\n", static_cast<int>(pathWidth), "path",
                static_cast<int>(labelWidth), "label", "unit", "min", "max", "init");
    for (const ParameterInfo& p : parameters)
        std::printf("%-5d  %-*s  %-*s  %-4s  %-9s  %-9s  %s\n", p.index, static_cast<int>(pathWidth), p.path.c_str(),
                    static_cast<int>(labelWidth), p.label.c_str(), printable(p.unit).c_str(),
                    formatShortest(p.min).c_str(), formatShortest(p.max).c_str(), formatShortest(p.init).c_str());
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
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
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

// What the render reads: its source, rate and length.
struct Input {
    std::unique_ptr<InputSignal> signal;
    int rate = 0;
    long frames = 0;
    std::string description;
};

struct Summary {
    std::string score;
    std::string parametersBefore;  // their values, --set applied
    std::string parametersAfter;
    RenderStats stats;
    SignalMeter meter;
};

// How the notes ended and followed their velocity, in the summary.
void printNoteEndings(const Options& options)
{
    std::printf("  release  %s s: ", formatShortest(options.release).c_str());
    std::printf(options.release > 0.0 ? "a released note fades out by 60 dB in that time\n"
                                      : "a released note sounds until its own output is silent\n");
    std::printf(options.velocity ? "  velocity on: a note's velocity sets its loudness\n"
                                 : "  velocity off: every velocity sounds the same\n");
    std::printf(options.sustain ? "  sustain  on: controller 64 holds key-offs while it is down\n"
                                : "  sustain  off: controller 64 does nothing\n");
    std::printf("  bend     the pitch wheel's ends bend %s semitones\n", formatShortest(options.bendRange).c_str());
}

void printSummary(const Options& options, const Input& input, const Summary& summary)
{
    const RenderStats& stats = summary.stats;
    std::printf("orvik_render: wrote %s\n", options.output.c_str());
    if (!options.plot.empty()) std::printf("              and %s\n", options.plot.c_str());
    std::printf("  plugin   %s\n", options.plugin.c_str());
    std::printf("  input    %s\n", input.description.c_str());
    std::printf("  score    %s\n", summary.score.c_str());
    std::printf("  length   %ld frames, %s at %d Hz, blocks of %d or fewer\n", input.frames,
                formatSeconds(input.frames, input.rate).c_str(), input.rate, options.block);
    std::printf("  format   %s", formatName(options.format));
    if (options.format != SampleFormat::Float) std::printf(", %ld samples clipped", summary.meter.clipping().samples);
    std::printf("\n  voices   %d\n", options.voices);
    printNoteEndings(options);
    std::printf("  params   before the score: %s\n", summary.parametersBefore.c_str());
    std::printf("           after it:         %s\n", summary.parametersAfter.c_str());
    std::printf("  notes    %d played, %d voices stolen (%d releasing, %d playing); unmatched key-offs: %d\n",
                stats.notesPlayed, stats.stolenReleasing + stats.stolenPlaying, stats.stolenReleasing,
                stats.stolenPlaying, stats.unmatchedOffs);
    std::printf("  channel  peak       peak dBFS  RMS        RMS dBFS\n");
    for (int c = 0; c < kChannels; ++c) {
        const double peak = summary.meter.peak(c), rms = summary.meter.rms(c);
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
    return printable(path) + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
           error.message;
}

// The score's events, as written, or a MIDI file's; false after reporting
// an error. `description` says what kind of score it was.
bool readScoreFile(const std::string& path, std::vector<ScoreEvent>& events, std::string& description)
{
    std::string text, message;
    if (!ScoreReader::load(path, text, message)) return refuse(message);
    if (!MidiFile::recognises(text)) {
        ScoreError error;
        return ScoreReader::read(text, events, error) || refuse(scoreLocation(path, error));
    }
    MidiSong song;
    MidiFileError error;
    if (!MidiFile::read(text, song, error))
        return refuse(printable(path) + ": byte " + std::to_string(error.offset) + ": " + error.message);
    events = ScoreReader::fromMidi(song);
    description = "MIDI file format " + std::to_string(song.format) + ", " + std::to_string(song.tracks) +
                  (song.tracks == 1 ? " track, " : " tracks, ") + song.division;
    return true;
}

// The sound file given with --input; false after reporting an error.
bool openSoundFile(const std::string& path, Input& input)
{
    auto file = std::make_unique<SoundFileInput>();
    const std::string error = file->open(path);
    if (!error.empty()) return refuse(error);
    input.rate = file->rate();
    input.frames = file->frames();
    input.description = printable(path) + " (" + std::to_string(file->channels()) + " channel" +
                        (file->channels() > 1 ? "s" : "") + ")";
    input.signal = std::move(file);
    return true;
}

// The input signal and the render's length: without a score, the sound
// file's or --seconds; with one, up to the last event plus the tail, a sound
// file being cut or padded with silence to that.
bool openInput(const Options& options, const std::vector<ScoreEvent>& score, Input& input)
{
    if (!options.input.empty()) {
        if (!openSoundFile(options.input, input)) return false;
    } else {
        input.rate = options.rate;
        input.frames = std::lround(options.seconds * input.rate);
        input.description = "built-in " + options.signal;
        input.signal = std::make_unique<BuiltInSignal>(options.signal, input.rate);
    }
    const int rate = input.rate;
    long frames = input.frames;
    if (!options.score.empty()) {
        long last = 0;
        for (const ScoreEvent& event : score) last = std::max(last, event.time.frameAt(rate));
        if (last > std::lround(ScoreReader::kMaxSeconds * rate))
            return refuse("the score's last event lies past 600 s at " + std::to_string(rate) + " Hz");
        frames = last + std::lround(options.tail * rate);
        if (frames < 1) return refuse("the score and its tail last no time at all: nothing to render");
    }
    if (frames > std::lround(kMaxRenderSeconds * rate))
        return refuse(input.description + " lasts " + formatSeconds(frames, rate) + "; a render lasts at most " +
                      formatShortest(kMaxRenderSeconds) + " s (give a score to render a part)");
    if (!options.input.empty() && frames != input.frames)
        input.description += ", " + formatSeconds(input.frames, rate) +
                             (frames < input.frames ? " cut to " : " padded with silence to ") +
                             formatSeconds(frames, rate);
    input.frames = frames;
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

// The render's path from the input through the plug-in to the file, the
// meters, the picture and the progress line.
class RenderStream : public AudioStream {
public:
    RenderStream(InputSignal& input, WavWriter& writer, SignalMeter& meter, PlotRecorder* plot, Progress& progress)
        : fInput(input), fWriter(writer), fMeter(meter), fPlot(plot), fProgress(progress)
    {}
    void fill(float* audio, int frames) override { fInput.read(audio, frames); }
    bool take(const float* audio, int frames) override
    {
        fMeter.add(audio, frames);
        if (fPlot) fPlot->add(audio, frames);
        fProgress.advance(frames);
        return fWriter.write(audio, frames);
    }

private:
    InputSignal& fInput;
    WavWriter& fWriter;
    SignalMeter& fMeter;
    PlotRecorder* fPlot;
    Progress& fProgress;
};

// The events to play: the score's, or the demo score over the whole length.
bool scheduleEvents(const ScorePlayer& player, const Options& options, const std::vector<ScoreEvent>& score,
                    const Input& input, std::vector<TimedEvent>& events, std::string& description)
{
    if (options.score.empty()) {
        events = demoScore(input.frames, input.rate);
        description = "the demo score, repeated";
        return true;
    }
    ScoreError error;
    if (!player.schedule(score, input.rate, events, error)) return refuse(scoreLocation(options.score, error));
    description = printable(options.score) + ", " + (description.empty() ? "" : description + ", ") +
                  std::to_string(events.size()) + " events";
    return true;
}

// The events as played, one score line each (--events).
std::string writeEventList(const std::string& path, const std::vector<TimedEvent>& events)
{
    PartialFile list(path);
    std::FILE* file = std::fopen(list.partialPath().c_str(), "wb");
    if (!file) return "cannot write '" + printable(path) + "'";
    bool written = true;
    for (const TimedEvent& event : events)
        written = written && std::fprintf(file, "%s\n", scoreLine(event).c_str()) > 0;
    written = std::fclose(file) == 0 && written;
    if (!written) return "cannot write '" + printable(path) + "'";
    return list.commit();
}

void reportClipping(const Options& options, const SignalMeter& meter)
{
    const Clipping& clipping = meter.clipping();
    if (options.format == SampleFormat::Float || clipping.samples == 0) return;
    std::fprintf(stderr,
                 "orvik_render: %ld of %ld samples clipped in %s, the largest %.6f (%+.2f dBFS); "
                 "lower the volume or write --format float\n",
                 clipping.samples, meter.frames() * kChannels, formatName(options.format), clipping.peak,
                 toDb(clipping.peak));
}

// Closes the WAV file, draws the picture, and gives both their names, or
// neither; an empty text on success, else the error.
std::string finishOutputs(const Options& options, bool played, WavWriter& writer, PlotRecorder* plot,
                          const std::vector<TimedEvent>& events, const Input& input, const Summary& summary)
{
    std::string error = writer.close();
    if (!error.empty()) return error;
    if (!played) return "cannot write '" + printable(options.output) + "': the render stopped";
    if (!plot) return writer.file().commit();
    PartialFile picture(options.plot);
    error = plot->write(picture.partialPath(), events, input.description, summary.score);
    if (!error.empty()) return "cannot draw '" + printable(options.plot) + "': " + error;
    // The picture first: a folder or a file that cannot be replaced under
    // its name stops the render before the older WAV is touched.
    return PartialFile::commitBoth(picture, writer.file());
}

// Everything after the options are read and the plug-in is loaded; the
// options as played (the release of a plug-in with a gate).
int run(const PluginLibrary& plugin, Options options)
{
    if (options.list) return listParameterTable(plugin, options);

    std::vector<ScoreEvent> score;
    Summary summary;
    if (!options.score.empty() && !readScoreFile(options.score, score, summary.score)) return kFailure;
    Input input;
    if (!openInput(options, score, input)) return kFailure;

    Context context(plugin, options.block, options.voices);
    if (!context.get()) return fail("the plug-in could not create a context");
    plugin.contextInit(context.get(), input.rate);
    if (!applySettings(plugin, context.get(), options)) return kUsageError;
    if (!options.releaseGiven && plugin.getParamIndex(context.get(), "gate") >= 0) options.release = 0.0;
    plugin.setReleaseTime(context.get(), static_cast<float>(options.release));
    plugin.setVelocityGain(context.get(), options.velocity);
    plugin.setSustainPedal(context.get(), options.sustain);
    plugin.setPitchBendRange(context.get(), static_cast<float>(options.bendRange));

    summary.parametersBefore = parameterValues(plugin, context.get());
    ScorePlayer player(plugin, context.get(), options.block);
    std::vector<TimedEvent> events;
    std::string error;
    if (!scheduleEvents(player, options, score, input, events, summary.score)) return kFailure;

    WavWriter writer;
    error = writer.open(options.output, input.rate, options.format);
    if (!error.empty()) return fail(error);
    std::unique_ptr<PlotRecorder> plot;
    if (!options.plot.empty()) plot = std::make_unique<PlotRecorder>(input.frames, input.rate);
    Progress progress(isatty(STDERR_FILENO) ? stderr : nullptr, input.frames, input.rate);
    RenderStream stream(*input.signal, writer, summary.meter, plot.get(), progress);

    StdoutCapture capture;
    const bool played = player.play(events, input.frames, stream);
    capture.finish(summary.stats);
    progress.finish();
    summary.stats.notesPlayed = player.notesPlayed();
    summary.parametersAfter = parameterValues(plugin, context.get());

    error = finishOutputs(options, played, writer, plot.get(), events, input, summary);
    if (error.empty() && !options.events.empty()) error = writeEventList(options.events, events);
    if (!error.empty()) return fail(error);
    reportClipping(options, summary.meter);
    printSummary(options, input, summary);
    return 0;
}

// The whole run, from the command line to the summary.
int render(int argc, char** argv)
{
    Options options;
    const std::string usageError = parseCommandLine(argc, argv, options);
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (!usageError.empty()) return fail(usageError + " (see --help)", kUsageError);
    PluginLibrary plugin;
    std::string error;
    if (!plugin.open(options.plugin, error)) return fail("cannot load the plug-in: " + printable(error));
    return run(plugin, options);
}

}  // namespace

// No exception leaves the tool: every output file it began is removed on
// the way out, and the reason is reported like any other failure.
int main(int argc, char** argv)
{
    try {
        return render(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("orvik_render: out of memory\n", stderr);  // with no memory to build a message in
        return kFailure;
    } catch (const std::exception& exception) {
        return fail(exception.what());
    } catch (...) {
        return fail("stopped by an unknown error");
    }
}
