#include "mixer/NoteSchedule.h"

#include <algorithm>
#include <iterator>

#include "mixer/NoteQueue.h"

namespace {

bool earlier(const NoteEvent& a, const NoteEvent& b)
{
    return a.tick != b.tick ? a.tick < b.tick : a.arrival < b.arrival;
}

}  // namespace

NoteSchedule::NoteSchedule()
{
    fWaiting.reserve(NoteQueue::kCapacity);
    fArrived.reserve(NoteQueue::kCapacity);
    fMerged.reserve(NoteQueue::kCapacity);
}

void NoteSchedule::collect(NoteQueue& queue)
{
    fArrived.clear();
    NoteEvent event;
    // The queue never holds more than its capacity between the ring and
    // this schedule, so the reserved room always suffices; the bound only
    // keeps a broken invariant from growing a vector on the audio thread.
    while (waiting() + fArrived.size() < NoteQueue::kCapacity && queue.receive(event)) {
        fArrived.push_back(event);
    }
    if (!fArrived.empty()) mergeArrivals();
}

// Arrival numbers are unique, so sorting by (tick, arrival) is stable in
// effect without std::stable_sort, which may allocate.
void NoteSchedule::mergeArrivals()
{
    std::sort(fArrived.begin(), fArrived.end(), earlier);
    fMerged.clear();
    std::merge(fWaiting.begin() + static_cast<std::ptrdiff_t>(fNext), fWaiting.end(), fArrived.begin(), fArrived.end(),
               std::back_inserter(fMerged), earlier);
    fWaiting.swap(fMerged);
    fNext = 0;
}

void NoteSchedule::clear()
{
    fWaiting.clear();
    fNext = 0;
}
