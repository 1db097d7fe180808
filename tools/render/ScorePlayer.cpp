/*
 * Turns score events into calls on a plug-in context at exact frames. schedule() comes first: it
 * converts times to frames, looks parameters up through findParameter() and sorts, and its result
 * is what play() expects. play() cuts the processing into calls that end where the next event
 * falls, and moves the audio through an AudioStream; the overload for a signal in memory wraps its
 * array in such a stream. The parameter helpers need only the library and a context, so they also
 * work without a player.
 */
#include "ScorePlayer.h"

#include <algorithm>
#include <cstddef>

#include "Printable.h"
#include "TextNumbers.h"

std::vector<ParameterInfo> listParameters(const PluginLibrary& plugin, OrvikContext* context)
{
    std::vector<ParameterInfo> parameters;
    const int count = plugin.getParamCount(context);
    for (int i = 0; i < count; ++i) {
        const char* path = plugin.getParamPath(context, i);
        const char* label = plugin.getParamLabel(context, i);
        // Each of the three texts may come back null; it is stored as "" because a std::string
        // cannot be built from a null pointer.
        const char* unit = plugin.getParamMetadata(context, i, "unit");
        parameters.push_back({i, path ? path : "", label ? label : "", plugin.getParamMin(context, i),
                              plugin.getParamMax(context, i), plugin.getParamInit(context, i), unit ? unit : ""});
    }
    return parameters;
}

namespace {

std::string knownNames(const PluginLibrary& plugin, OrvikContext* context)
{
    std::string names;
    for (const ParameterInfo& parameter : listParameters(plugin, context)) {
        if (!names.empty()) names += ", ";
        names += parameter.path + " (" + parameter.label + ")";
    }
    return names.empty() ? "none" : names;
}

}  // namespace

int findParameter(const PluginLibrary& plugin, OrvikContext* context, const std::string& name, double value,
                  std::string& error)
{
    const int index = plugin.getParamIndex(context, name.c_str());
    if (index < 0) {
        error = "unknown parameter '" + printable(name) + "'; the plug-in has " + knownNames(plugin, context);
        return -1;
    }
    // The plug-in stores floats: compare what it would store.
    const float stored = static_cast<float>(value);
    // The limits are floats, so the value is rounded to float before it is compared. With a
    // minimum of 0.1f, which is about 0.1000000015, the double 0.1 would be refused although the
    // plug-in would store exactly that minimum.
    const float min = plugin.getParamMin(context, index);
    const float max = plugin.getParamMax(context, index);
    // Written as a negated "inside" test so that a NaN, which fails both comparisons, is refused
    // too.
    if (!(stored >= min && stored <= max)) {
        error = printable(name) + " takes values from " + formatShortest(min) + " to " + formatShortest(max) +
                ", not " + formatShortest(value);
        return -1;
    }
    return index;
}

ScorePlayer::ScorePlayer(const PluginLibrary& plugin, OrvikContext* context, int block)
    : fPlugin(plugin), fContext(context), fBlock(block)
{}

std::string scoreLine(const TimedEvent& timed)
{
    const ScoreEvent& event = timed.event;
    std::string line = std::to_string(timed.frame) + "f ";
    switch (event.kind) {
        case ScoreEvent::Kind::NoteOn:
            return line + "on " + std::to_string(event.number) + " " + std::to_string(event.value);
        case ScoreEvent::Kind::NoteOff: return line + "off " + std::to_string(event.number);
        case ScoreEvent::Kind::Control:
            return line + "cc " + std::to_string(event.number) + " " + std::to_string(event.value);
        case ScoreEvent::Kind::PitchBend: return line + "pitchbend " + std::to_string(event.value);
        case ScoreEvent::Kind::AllNotesOff: return line + (event.hard ? "allnotesoff hard" : "allnotesoff");
        case ScoreEvent::Kind::Set: return line + "set " + event.name + " " + formatShortest(event.amount);
    }
    return line;
}

bool ScorePlayer::schedule(const std::vector<ScoreEvent>& events, int rate, std::vector<TimedEvent>& timed,
                           ScoreError& error) const
{
    // Events already in the list keep their places: only those from this index on are sorted, even
    // when a new one has an earlier frame.
    const size_t first = timed.size();
    for (const ScoreEvent& event : events) {
        TimedEvent next{event.time.frameAt(rate), event, -1};
        if (event.kind == ScoreEvent::Kind::Set) {
            std::string message;
            next.parameter = findParameter(fPlugin, fContext, event.name, event.amount, message);
            if (next.parameter < 0) {
                // findParameter() returns -1 for an unknown name and for a value out of range
                // alike. Asking for the index again tells the two apart, so the error points at
                // the right word of the line.
                const bool unknown = fPlugin.getParamIndex(fContext, event.name.c_str()) < 0;
                error = {event.line, unknown ? event.nameColumn : event.amountColumn, message};
                return false;
            }
        }
        timed.push_back(next);
    }
    // Stability matters: an off and an on for one pitch at the same frame must reach the plug-in
    // in the order written.
    std::stable_sort(timed.begin() + static_cast<std::ptrdiff_t>(first), timed.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return true;
}

void ScorePlayer::apply(const TimedEvent& timed)
{
    const ScoreEvent& event = timed.event;
    switch (event.kind) {
        case ScoreEvent::Kind::NoteOn:
            // Velocity 0 is a key-off, as in MIDI (and the mixer's notes).
            if (event.value == 0) {
                fPlugin.keyOff(fContext, 0, event.number, 0);
                break;
            }
            fPlugin.keyOn(fContext, 0, event.number, event.value);
            // Only a real key-on is counted; the velocity 0 case above has already left the
            // switch.
            ++fNotesPlayed;
            break;
        case ScoreEvent::Kind::NoteOff: fPlugin.keyOff(fContext, 0, event.number, 0); break;
        case ScoreEvent::Kind::Control: fPlugin.ctrlChange(fContext, 0, event.number, event.value); break;
        case ScoreEvent::Kind::AllNotesOff: fPlugin.allNotesOff(fContext, event.hard); break;
        case ScoreEvent::Kind::PitchBend: fPlugin.pitchWheel(fContext, 0, event.value); break;
        case ScoreEvent::Kind::Set:
            fPlugin.setParameterValue(fContext, timed.parameter, static_cast<float>(event.amount));
            break;
    }
}

// Needs events ordered by frame and a block of at least 1. With a block of 512 and one event at
// frame 700, the calls cover frames 0 to 511 and 512 to 699; then the event is applied and the
// next call starts at 700.
bool ScorePlayer::play(const std::vector<TimedEvent>& events, long frames, AudioStream& stream)
{
    std::vector<float> buffer(static_cast<size_t>(fBlock) * kChannels);
    auto next = events.begin();
    long frame = 0;
    while (frame < frames) {
        for (; next != events.end() && next->frame <= frame; ++next) apply(*next);
        long stop = std::min(frames, frame + fBlock);
        // The loop above has applied everything up to the current frame, so the next event lies
        // later and the call holds at least one frame.
        if (next != events.end()) stop = std::min(stop, next->frame);
        const int count = static_cast<int>(stop - frame);
        stream.fill(buffer.data(), count);
        fPlugin.process(fContext, buffer.data(), buffer.data(), count, kChannels);  // in place, as Unity
        if (!stream.take(buffer.data(), count)) return false;
        frame = stop;
    }
    for (; next != events.end(); ++next) apply(*next);
    return true;
}

namespace {

// A whole signal in memory, read and overwritten in order.
class InPlaceStream : public AudioStream {
public:
    explicit InPlaceStream(float* audio) : fRead(audio), fWrite(audio) {}
    void fill(float* audio, int frames) override
    {
        // Each block is copied out before take() writes over the same frames, so the write
        // position never passes the read position and no input is lost.
        std::copy(fRead, fRead + std::ptrdiff_t{frames} * kChannels, audio);
        fRead += std::ptrdiff_t{frames} * kChannels;
    }
    bool take(const float* audio, int frames) override
    {
        fWrite = std::copy(audio, audio + std::ptrdiff_t{frames} * kChannels, fWrite);
        return true;
    }

private:
    const float* fRead;
    float* fWrite;
};

}  // namespace

void ScorePlayer::play(const std::vector<TimedEvent>& events, float* audio, long frames)
{
    InPlaceStream stream(audio);
    // The result can be dropped because this stream's take() never refuses.
    play(events, frames, stream);
}
