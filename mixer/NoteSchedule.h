#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/NoteEvent.h"

class NoteQueue;

// The holder's side of a NoteQueue: the events taken out of the ring and
// waiting for their frame, in tick order and, for equal ticks, in the order
// they were accepted. Room for a whole queue is allocated up front, so
// nothing here allocates after construction.
class NoteSchedule {
public:
    NoteSchedule();

    // Takes every ready event out of `queue` (held by the caller) and
    // merges it into the waiting ones. [audio thread, real-time safe]
    void collect(NoteQueue& queue);

    // Whether an event waits, and the earliest one.
    bool empty() const { return fNext == fWaiting.size(); }
    const NoteEvent& front() const { return fWaiting[fNext]; }
    // Drops the earliest event, applied.
    void pop() { ++fNext; }

    // How many wait, and forgetting all of them (a holder giving up).
    uint32_t waiting() const { return static_cast<uint32_t>(fWaiting.size() - fNext); }
    void clear();

private:
    void mergeArrivals();

    std::vector<NoteEvent> fWaiting;  // sorted from fNext on
    std::vector<NoteEvent> fArrived;  // scratch: this block's new events
    std::vector<NoteEvent> fMerged;   // scratch: the merge of both
    std::size_t fNext = 0;
};
