#pragma once
#include <atomic>
#include <cstdint>

#include "mixer/NoteEvent.h"

// The note messages sent to one instance number, from any thread, to the
// one "Orvik Synth" that holds the number. Bounded and lock-free: a sender
// never waits, the holder's audio thread never waits. The queues live for
// the library's life, one per number, whether an effect holds it or not.
//
// Whose events are whose. A number's holdings are counted: generation g
// is the g-th effect to hold it (from 0), and the count moves on when that
// effect gives the number up. An event carries the generation current when
// it is accepted, so that
// - an event accepted while an effect holds the number is that effect's;
// - an event accepted while no effect holds it is the next holder's, which
//   applies it from its first block (one already due at that block's first
//   frame);
// - a holder drops every event of an earlier generation unapplied, so
//   nothing accepted for one holder reaches the next, even an effect made
//   at the same address.
//
// Capacity counts every event accepted and not yet applied, whether still
// in the ring or already taken out by the holder and waiting for its frame:
// so the holder can always order every accepted event by the next block,
// and a full queue refuses whatever the new event's tick. An all-notes-off
// is never refused for a full queue: those that find it full are kept
// aside as one (the earliest of their ticks, hard if any of them was),
// which the holder applies in tick order with the rest.
//
// The horizon: once an effect has processed a block, an event more than
// kHorizonSeconds past the latest block's end is refused at the call. Before
// that no clock is known and every tick is taken.
//
// The ring is a multi-producer, single-consumer queue in which a cell is
// free for the sender at position p when its stamp, offset by its index,
// equals p, and ready for the reader when it equals p + 1. Only the holder
// reads. Everything is zero-initialised static storage.
class NoteQueue {
public:
    static constexpr int kInstances = 64;  // the numbers 0 .. 63
    static constexpr uint32_t kCapacity = 1024;
    static constexpr uint32_t kHorizonSeconds = 60;

    // The queue of instance number `instance`, or null outside 0 .. 63.
    static NoteQueue* forInstance(int instance);

    // The engine's clock as a holder has seen it: the tick after its latest
    // block, at `sampleRate`. [audio thread, real-time safe]
    static void publishClock(uint64_t tick, uint32_t sampleRate);
    // Whether `tick` lies within the horizon (always, before any clock).
    static bool withinHorizon(uint64_t tick);

    // Accepts an event for the current generation: false beyond the horizon
    // or when the queue is full (then the refusal is counted), an
    // all-notes-off excepted. [any thread, lock-free]
    bool send(NoteEvent event);

    // Makes `effect` the holder if the number is free; true if it holds it
    // now. [any thread, lock-free]
    bool hold(const void* effect);
    // Gives the number up if `effect` holds it, forgetting `unapplied`
    // events it had taken out and not applied; the events still queued for
    // it are dropped by the next holder. [the holder's thread]
    void giveUp(const void* effect, uint32_t unapplied);
    const void* holder() const { return fHolder.load(std::memory_order_acquire); }

    // The holder's side, from here on [the holder's thread, real-time safe].
    // Takes the next event of its generation out of the ring, in
    // acceptance order, into `event`; false when none is ready. Events of
    // an earlier generation are dropped on the way.
    bool receive(NoteEvent& event);
    // One event taken out has been applied (or dropped by its holder).
    void applied(uint32_t count = 1) { fOutstanding.fetch_sub(count, std::memory_order_acq_rel); }
    // The all-notes-off kept aside for a full queue, if one of the holder's
    // generation waits: its tick and hardness in `event`. It stays kept
    // until takeKeptAllNotesOff; one kept for an earlier holding is dropped.
    bool peekKeptAllNotesOff(NoteEvent& event);
    // Takes the kept all-notes-off to be applied, as it stands now (it may
    // have grown harder or earlier since the peek); false if it is gone.
    bool takeKeptAllNotesOff(NoteEvent& event);

    // Events refused since the library loaded because the queue was full.
    uint64_t refusals() const { return fRefusals.load(std::memory_order_relaxed); }

private:
    struct Cell {
        std::atomic<uint32_t> stamp{0};  // position it is free or ready for, minus its index
        NoteEvent event;
    };

    bool reserve();
    uint32_t claimPosition();
    void keepAllNotesOff(const NoteEvent& event);
    bool unpackKept(uint64_t word, NoteEvent& event) const;

    Cell fCells[kCapacity];
    std::atomic<uint32_t> fWritePosition{0};
    uint32_t fReadPosition = 0;  // the holder's; handed on with the holding
    uint64_t fArrivals = 0;      // the holder's: acceptance order of what it reads
    std::atomic<uint32_t> fOutstanding{0};
    std::atomic<uint64_t> fRefusals{0};
    std::atomic<uint32_t> fGeneration{0};
    std::atomic<uint64_t> fKeptAllNotesOff{0};  // packed: see NoteQueue.cpp
    std::atomic<const void*> fHolder{nullptr};
};
