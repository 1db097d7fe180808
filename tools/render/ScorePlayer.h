#pragma once
// Plays score events on a plug-in context while it processes audio, each at
// its exact frame: processing calls are split wherever an event falls.
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "ScoreReader.h"

// The host always feeds the stereo "osc" DSP two channels.
constexpr int kChannels = 2;

// A score event as the context receives it.
struct TimedEvent {
    long frame = 0;
    ScoreEvent event;
    int parameter = -1;  // set: the index the plug-in gave the name
};

// The event as a line of a score in frames, at the frame it is played
// ("72000f on 60 100"), so that a list of them reads as a score again.
std::string scoreLine(const TimedEvent& timed);

// One parameter as the plug-in describes it.
struct ParameterInfo {
    int index = 0;
    std::string path;
    std::string label;
    float min = 0.0f;
    float max = 0.0f;
    float init = 0.0f;
    std::string unit;  // "" without one
};

std::vector<ParameterInfo> listParameters(const PluginLibrary& plugin, OrvikContext* context);

// Finds the parameter `name` (a path or a label) and checks that `value`
// lies in its range. Returns its index, or -1 with `error` set: for an
// unknown name, the error lists the names the plug-in knows.
int findParameter(const PluginLibrary& plugin, OrvikContext* context, const std::string& name, double value,
                  std::string& error);

// Where a render takes its input and leaves its output, one processing
// call's frames at a time, so that no more than a block is ever held.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Fills `audio` with the next `frames` interleaved stereo input frames.
    virtual void fill(float* audio, int frames) = 0;
    // Takes the plug-in's output for those frames; false stops the render.
    virtual bool take(const float* audio, int frames) = 0;
};

class ScorePlayer {
public:
    ScorePlayer(const PluginLibrary& plugin, OrvikContext* context, int block);

    // Fixes each event's frame at `rate` and finds each set event's
    // parameter, then orders the events by frame (those of one frame as
    // written) after `timed`'s own. False, with `error` at the event's name
    // or value, when a parameter is unknown or its value out of range.
    bool schedule(const std::vector<ScoreEvent>& events, int rate, std::vector<TimedEvent>& timed,
                  ScoreError& error) const;

    // Processes `frames` frames from `stream` in calls of at most the block
    // size, applying each event (ordered by frame) right before the frame it
    // names. Events at or past the end are applied after the last call.
    // False when the stream refused output.
    bool play(const std::vector<TimedEvent>& events, long frames, AudioStream& stream);
    // The same over `frames` interleaved stereo frames of `audio`, in place.
    void play(const std::vector<TimedEvent>& events, float* audio, long frames);

    int notesPlayed() const { return fNotesPlayed; }

private:
    void apply(const TimedEvent& timed);

    const PluginLibrary& fPlugin;
    OrvikContext* fContext;
    int fBlock;
    int fNotesPlayed = 0;
};
