#include "mixer/NoteQueue.h"

#include <algorithm>
#include <limits>

namespace {

// Zero-initialised at load, with nothing to construct: every cell is free
// for the position of its own index.
NoteQueue gQueues[NoteQueue::kInstances];

// The latest tick an event may have, 0 while no clock is known.
std::atomic<uint64_t> gHorizon{0};

constexpr uint32_t kIndexMask = NoteQueue::kCapacity - 1;
static_assert((NoteQueue::kCapacity & kIndexMask) == 0, "positions wrap cleanly only for a power of two");

// The kept all-notes-off in one word, so that senders merge into it and
// the holder takes it without a lock: the tick in the low 48 bits (2^48
// frames are 46 years at 192 kHz; a later tick is kept as the latest that
// fits), then "hard", "kept", and the generation's low 14 bits, enough to
// tell the current holding from a recent one.
constexpr int kHardBit = 48;
constexpr int kKeptBit = 49;
constexpr int kGenerationShift = 50;
constexpr uint64_t kTickMask = (uint64_t{1} << kHardBit) - 1;
constexpr uint64_t kGenerationMask = (uint64_t{1} << (64 - kGenerationShift)) - 1;

uint64_t packKept(uint64_t tick, bool hard, uint32_t generation)
{
    return std::min(tick, kTickMask) | uint64_t{hard} << kHardBit | uint64_t{1} << kKeptBit |
           (generation & kGenerationMask) << kGenerationShift;
}

bool isKept(uint64_t word)
{
    return (word >> kKeptBit & 1) != 0;
}

uint32_t generationOf(uint64_t word)
{
    return static_cast<uint32_t>(word >> kGenerationShift);
}

}  // namespace

NoteQueue* NoteQueue::forInstance(int instance)
{
    return instance >= 0 && instance < kInstances ? &gQueues[instance] : nullptr;
}

void NoteQueue::publishClock(uint64_t tick, uint32_t sampleRate)
{
    const uint64_t horizon = uint64_t{kHorizonSeconds} * sampleRate;
    const uint64_t latest =
        tick > std::numeric_limits<uint64_t>::max() - horizon ? std::numeric_limits<uint64_t>::max() : tick + horizon;
    gHorizon.store(std::max<uint64_t>(latest, 1), std::memory_order_relaxed);
}

bool NoteQueue::withinHorizon(uint64_t tick)
{
    const uint64_t latest = gHorizon.load(std::memory_order_relaxed);
    return latest == 0 || tick <= latest;
}

bool NoteQueue::send(NoteEvent event)
{
    if (!withinHorizon(event.tick)) return false;
    event.generation = fGeneration.load(std::memory_order_acquire);
    if (!reserve()) {
        if (event.kind != NoteEvent::kAllNotesOff) {
            fRefusals.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        keepAllNotesOff(event);
        return true;
    }
    const uint32_t position = claimPosition();
    Cell& cell = fCells[position & kIndexMask];
    cell.event = event;
    cell.stamp.store(position + 1 - (position & kIndexMask), std::memory_order_release);
    return true;
}

// A place among the events not yet applied.
bool NoteQueue::reserve()
{
    if (fOutstanding.fetch_add(1, std::memory_order_acq_rel) < kCapacity) return true;
    fOutstanding.fetch_sub(1, std::memory_order_acq_rel);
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

// Merged into the one kept already for the same generation: the earlier
// tick, hard if either is. One kept for an earlier holding is replaced.
void NoteQueue::keepAllNotesOff(const NoteEvent& event)
{
    uint64_t kept = fKeptAllNotesOff.load(std::memory_order_acquire);
    for (;;) {
        uint64_t tick = event.tick;
        bool hard = event.first != 0;
        if (isKept(kept) && generationOf(kept) == (event.generation & kGenerationMask)) {
            tick = std::min(tick, kept & kTickMask);
            hard = hard || (kept >> kHardBit & 1) != 0;
        }
        const uint64_t merged = packKept(tick, hard, event.generation);
        if (fKeptAllNotesOff.compare_exchange_weak(kept, merged, std::memory_order_acq_rel)) return;
    }
}

bool NoteQueue::unpackKept(uint64_t word, NoteEvent& event) const
{
    const uint32_t generation = fGeneration.load(std::memory_order_relaxed);
    if (!isKept(word) || generationOf(word) != (generation & kGenerationMask)) return false;
    event.tick = word & kTickMask;
    event.kind = NoteEvent::kAllNotesOff;
    event.first = (word >> kHardBit & 1) != 0 ? 1 : 0;
    event.second = 0;
    event.generation = generation;
    return true;
}

bool NoteQueue::peekKeptAllNotesOff(NoteEvent& event)
{
    uint64_t word = fKeptAllNotesOff.load(std::memory_order_acquire);
    if (unpackKept(word, event)) return true;
    // Left for an earlier holder: gone, unless a sender has just kept one.
    if (isKept(word)) fKeptAllNotesOff.compare_exchange_strong(word, 0, std::memory_order_acq_rel);
    return false;
}

bool NoteQueue::takeKeptAllNotesOff(NoteEvent& event)
{
    return unpackKept(fKeptAllNotesOff.exchange(0, std::memory_order_acq_rel), event);
}

bool NoteQueue::hold(const void* effect)
{
    const void* expected = nullptr;
    return fHolder.compare_exchange_strong(expected, effect, std::memory_order_acq_rel) || expected == effect;
}

// The generation moves on before the number is free: whatever a sender
// accepts from here on is the next holder's.
void NoteQueue::giveUp(const void* effect, uint32_t unapplied)
{
    if (holder() != effect) return;
    if (unapplied) applied(unapplied);
    fGeneration.fetch_add(1, std::memory_order_acq_rel);
    const void* expected = effect;
    fHolder.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

bool NoteQueue::receive(NoteEvent& event)
{
    const uint32_t generation = fGeneration.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = fCells[fReadPosition & kIndexMask];
        const uint32_t readyFor = cell.stamp.load(std::memory_order_acquire) + (fReadPosition & kIndexMask);
        if (readyFor != fReadPosition + 1) return false;
        event = cell.event;
        cell.stamp.store(fReadPosition + kCapacity - (fReadPosition & kIndexMask), std::memory_order_release);
        ++fReadPosition;
        if (event.generation == generation) {
            event.arrival = fArrivals++;
            return true;
        }
        applied();  // accepted for an earlier holder
    }
}
