#include "DemoScore.h"

#include <algorithm>

std::vector<TimedEvent> demoScore(long frames, int rate)
{
    // The demo score reads without error and holds notes only, no parameter
    // to look up (DemoScoreTest checks both).
    std::vector<ScoreEvent> cycle;
    ScoreError error;
    ScoreReader::read(kDemoScore, cycle, error);
    long cycleLength = 1;
    for (const ScoreEvent& event : cycle) cycleLength = std::max(cycleLength, event.time.frameAt(rate));

    const long end = std::max(0L, frames - rate / 4);
    std::vector<TimedEvent> events;
    for (long start = 0; start < end; start += cycleLength)
        for (const ScoreEvent& event : cycle) {
            const long frame = start + event.time.frameAt(rate);
            if (frame < end) events.push_back({frame, event, -1});
        }
    ScoreEvent silence;
    silence.kind = ScoreEvent::Kind::AllNotesOff;
    silence.hard = true;
    events.push_back({end, silence, -1});
    return events;
}
