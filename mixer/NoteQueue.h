#pragma once
#include <atomic>
#include <cstdint>

#include "mixer/NoteEvent.h"

// The note messages sent to one instance number, from any thread, to the
// one "Orvik Synth" that holds the number. Bounded and lock-free: a sender
// never waits, the holder's audio thread never waits.
//
// Capacity counts every event accepted and not yet applied, whether still
// in the ring or already taken out by the holder and waiting for its frame:
// so the holder can always order every accepted event by the next block,
// and a full queue refuses whatever the new event's tick.
//
// Holding: at most one effect holds a number at a time (hold() succeeds for
// the first that asks while it is free). Events carry the holder they were
// accepted for, and a new holder drops those left for an earlier one.
//
// The instances live in static storage, zero-initialised: the ring is a
// multi-producer, single-consumer queue in which a cell is free for the
// sender at position p when its stamp, offset by its index, equals p, and
// ready for the reader when it equals p + 1. Only the holder reads.
class NoteQueue {
public:
    static constexpr int kInstances = 64;  // the numbers 0 .. 63
    static constexpr uint32_t kCapacity = 1024;

    // The queue of instance number `instance`, or null outside 0 .. 63.
    static NoteQueue* forInstance(int instance);

    // Accepts an event for the current holder: false when there is none or
    // the queue is full (then the refusal is counted). [any thread, lock-free]
    bool send(NoteEvent event);

    // Makes `effect` the holder if the number is free; true if it holds it
    // now. [any thread, lock-free]
    bool hold(const void* effect);
    // Gives the number up if `effect` holds it, forgetting `unapplied`
    // events it had taken out and not applied. [the holder's thread]
    void giveUp(const void* effect, uint32_t unapplied);
    const void* holder() const { return fHolder.load(std::memory_order_acquire); }

    // The holder's side: takes the next event out of the ring, in
    // acceptance order, into `event`; false when none is ready. Events
    // accepted for another holder are dropped on the way.
    // [the holder's thread, real-time safe]
    bool receive(const void* effect, NoteEvent& event);
    // One event taken out has been applied (or dropped by its holder).
    void applied(uint32_t count = 1) { fOutstanding.fetch_sub(count, std::memory_order_acq_rel); }

    // Events refused since the library loaded because the queue was full.
    uint64_t refusals() const { return fRefusals.load(std::memory_order_relaxed); }

private:
    struct Cell {
        std::atomic<uint32_t> stamp{0};  // position it is free or ready for, minus its index
        NoteEvent event;
    };

    bool reserve();
    uint32_t claimPosition();

    Cell fCells[kCapacity];
    std::atomic<uint32_t> fWritePosition{0};
    uint32_t fReadPosition = 0;  // the holder's; handed on with the holding
    uint64_t fArrivals = 0;      // the holder's: acceptance order of what it reads
    std::atomic<uint32_t> fOutstanding{0};
    std::atomic<uint64_t> fRefusals{0};
    std::atomic<const void*> fHolder{nullptr};
};
