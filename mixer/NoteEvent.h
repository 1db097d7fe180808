#pragma once
#include <cstdint>

// One note message from a script, as it waits for the block it falls in.
struct NoteEvent {
    enum Kind : uint8_t { kKeyOn, kKeyOff, kCtrlChange, kAllNotesOff, kPitchBend };

    uint64_t tick = 0;        // the engine's sample position it takes effect at
    uint64_t arrival = 0;     // acceptance order within its queue: ties in tick keep it
    uint32_t generation = 0;  // the holding of the queue it was accepted for (NoteQueue)
    Kind kind = kKeyOn;
    int first = 0;   // pitch, controller, wheel position, or 1 for a hard all-notes-off
    int second = 0;  // velocity or controller value
};
