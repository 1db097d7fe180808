#include "mixer/NoteQueue.h"

namespace {

// Zero-initialised at load, with nothing to construct: every cell is free
// for the position of its own index.
NoteQueue gQueues[NoteQueue::kInstances];

constexpr uint32_t kIndexMask = NoteQueue::kCapacity - 1;
static_assert((NoteQueue::kCapacity & kIndexMask) == 0, "positions wrap cleanly only for a power of two");

}  // namespace

NoteQueue* NoteQueue::forInstance(int instance)
{
    return instance >= 0 && instance < kInstances ? &gQueues[instance] : nullptr;
}

bool NoteQueue::send(NoteEvent event)
{
    event.owner = holder();
    if (!event.owner) return false;
    if (!reserve()) return false;
    const uint32_t position = claimPosition();
    Cell& cell = fCells[position & kIndexMask];
    cell.event = event;
    cell.stamp.store(position + 1 - (position & kIndexMask), std::memory_order_release);
    return true;
}

// A place among the events not yet applied, or a counted refusal.
bool NoteQueue::reserve()
{
    if (fOutstanding.fetch_add(1, std::memory_order_acq_rel) < kCapacity) return true;
    fOutstanding.fetch_sub(1, std::memory_order_acq_rel);
    fRefusals.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// The next write position. A reserved place guarantees that its cell has
// been read: at most kCapacity events are outstanding, and the holder
// gives a cell back before it counts its event applied.
uint32_t NoteQueue::claimPosition()
{
    uint32_t position = fWritePosition.load(std::memory_order_relaxed);
    for (;;) {
        const Cell& cell = fCells[position & kIndexMask];
        const uint32_t freeFor = cell.stamp.load(std::memory_order_acquire) + (position & kIndexMask);
        const auto lag = static_cast<int32_t>(freeFor - position);
        if (lag == 0) {
            if (fWritePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                return position;
            }
        } else {
            // Another sender took this position first.
            position = fWritePosition.load(std::memory_order_relaxed);
        }
    }
}

bool NoteQueue::hold(const void* effect)
{
    const void* expected = nullptr;
    return fHolder.compare_exchange_strong(expected, effect, std::memory_order_acq_rel) || expected == effect;
}

void NoteQueue::giveUp(const void* effect, uint32_t unapplied)
{
    if (holder() != effect) return;
    if (unapplied) applied(unapplied);
    const void* expected = effect;
    fHolder.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

bool NoteQueue::receive(const void* effect, NoteEvent& event)
{
    for (;;) {
        Cell& cell = fCells[fReadPosition & kIndexMask];
        const uint32_t readyFor = cell.stamp.load(std::memory_order_acquire) + (fReadPosition & kIndexMask);
        if (readyFor != fReadPosition + 1) return false;
        event = cell.event;
        cell.stamp.store(fReadPosition + kCapacity - (fReadPosition & kIndexMask), std::memory_order_release);
        ++fReadPosition;
        if (event.owner == effect) {
            event.arrival = fArrivals++;
            return true;
        }
        applied();  // left for an earlier holder
    }
}
