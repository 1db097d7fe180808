#include "mixer/VoicesEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "mixer/InterleavedFrames.h"
#include "mixer/NoteQueue.h"
#include "poly/mydsp_poly.h"

// Made as a context is made (voice control and group control on), so that
// the same parameters and events give the same bits; the allocator's lines
// on standard output stay off, as play applies the notes.
VoicesEffect::VoicesEffect(const HostSettings& settings, std::unique_ptr<dsp> prototype)
    : fAllocator(std::make_unique<mydsp_poly>(std::move(prototype), kVoices, true, true)),
      fInputs(settings.blockSize, 2), fOutputs(settings.blockSize, 2), fBlockSize(settings.blockSize),
      fSampleRate(settings.sampleRate)
{
    fAllocator->buildUserInterface(&fRegistry);
    fAllocator->init(settings.sampleRate);
    fAllocator->setMessagesEnabled(false);
}

VoicesEffect::~VoicesEffect()
{
    giveUpInstance();
}

float VoicesEffect::setInstance(float value)
{
    if (std::isnan(value)) return value;
    const int instance =
        static_cast<int>(std::floor(std::fmin(std::fmax(value, kLowestInstance), kHighestInstance) + 0.5f));
    fWantedInstance.store(instance, std::memory_order_release);
    return static_cast<float>(instance);
}

uint64_t VoicesEffect::refusals() const
{
    return NoteQueue::forInstance(fWantedInstance.load(std::memory_order_acquire))->refusals();
}

int VoicesEffect::heldInstance() const
{
    return fHeldInstance.load(std::memory_order_acquire);
}

bool VoicesEffect::floatBuffer(const char* name, float* buffer, int samples) const
{
    float value;
    if (std::strcmp(name, "Refusals") == 0) {
        value = static_cast<float>(refusals());
    } else if (std::strcmp(name, "Held Instance") == 0) {
        value = static_cast<float>(heldInstance());
    } else {
        return false;
    }
    std::fill(buffer, buffer + samples, value);
    return true;
}

// Holds the number set, giving up the one held before; the events this
// effect took out for its old number are forgotten with it.
void VoicesEffect::followInstance()
{
    const int wanted = fWantedInstance.load(std::memory_order_acquire);
    if (fHeld == NoteQueue::forInstance(wanted)) return;
    giveUpInstance();
    holdInstance(wanted);
}

void VoicesEffect::holdInstance(int instance)
{
    NoteQueue* queue = NoteQueue::forInstance(instance);
    if (!queue->hold(this)) return;
    fHeld = queue;
    fHeldInstance.store(instance, std::memory_order_release);
}

void VoicesEffect::giveUpInstance()
{
    if (!fHeld) return;
    fHeld->giveUp(this, fSchedule.waiting());
    fSchedule.clear();
    fKeptWaits = false;
    fHeld = nullptr;
    fHeldInstance.store(-1, std::memory_order_release);
}

// An event whose tick falls on `frame` of the block or earlier (before
// the block itself, too) is due.
bool VoicesEffect::due(const NoteEvent& event, uint64_t tick, int frame)
{
    return event.tick < tick || event.tick - tick <= static_cast<uint64_t>(frame);
}

// The frame the next waiting event falls on, `length` when none falls in
// this block. The events due at `frame` have been applied, so it lies
// beyond `frame`; held to at least frame + 1 all the same, so that no
// segment can be empty and the block always moves on.
int VoicesEffect::nextEventFrame(uint64_t tick, int frame, int length) const
{
    if (fSchedule.empty() && !fKeptWaits) return length;
    uint64_t next = fKeptWaits ? fKept.tick : UINT64_MAX;
    if (!fSchedule.empty()) next = std::min(next, fSchedule.front().tick);
    const uint64_t at = next < tick ? 0 : next - tick;
    const auto earliest = static_cast<uint64_t>(frame) + 1;
    return static_cast<int>(std::min<uint64_t>(std::max(at, earliest), static_cast<uint64_t>(length)));
}

// In tick order; the kept all-notes-off after the scheduled events of its
// tick, which were accepted before it was looked at.
void VoicesEffect::applyDueEvents(uint64_t tick, int frame)
{
    for (;;) {
        const bool scheduled = !fSchedule.empty() && due(fSchedule.front(), tick, frame);
        const bool kept = fKeptWaits && due(fKept, tick, frame);
        if (scheduled && (!kept || fSchedule.front().tick <= fKept.tick)) {
            applyEvent(fSchedule.front());
            fSchedule.pop();
            fHeld->applied();
        } else if (kept) {
            fKeptWaits = false;
            NoteEvent event;
            if (fHeld->takeKeptAllNotesOff(event)) applyEvent(event);
        } else {
            return;
        }
    }
}

void VoicesEffect::applyEvent(const NoteEvent& event)
{
    switch (event.kind) {
        case NoteEvent::kKeyOn: fAllocator->keyOn(0, event.first, event.second); break;
        case NoteEvent::kKeyOff: fAllocator->keyOff(0, event.first, 0); break;
        case NoteEvent::kCtrlChange: fAllocator->ctrlChange(0, event.first, event.second); break;
        case NoteEvent::kAllNotesOff: fAllocator->allNotesOff(event.first != 0); break;
        case NoteEvent::kPitchBend: fAllocator->pitchWheel(0, event.first); break;
    }
}

void VoicesEffect::play(uint64_t tick, const InterleavedFrames& frames, int length)
{
    followInstance();
    NoteQueue::publishClock(tick + static_cast<uint64_t>(length), static_cast<uint32_t>(fSampleRate));
    if (fHeld) {
        fSchedule.collect(*fHeld);
        fKeptWaits = fHeld->peekKeptAllNotesOff(fKept);
    }
    int frame = 0;
    while (frame < length) {
        if (fHeld) applyDueEvents(tick, frame);
        const int end = std::min(nextEventFrame(tick, frame, length), frame + fBlockSize);
        computeSegment(frames, frame, end - frame);
        frame = end;
    }
}

void VoicesEffect::computeSegment(const InterleavedFrames& frames, int first, int count)
{
    float* const* inputs = fInputs.buffers();
    if (fTone) {
        // As a context fed 1.0 on both channels: the voices' plain sines.
        // Nothing writes the input buffers but the group's input, so the
        // ones stay there until that is read again.
        if (!fInputsHoldOnes) {
            std::fill(inputs[0], inputs[0] + fBlockSize, 1.0f);
            std::fill(inputs[1], inputs[1] + fBlockSize, 1.0f);
            fInputsHoldOnes = true;
        }
    } else {
        frames.read(first, count, inputs, 2);
        fInputsHoldOnes = false;
    }
    fAllocator->compute(count, fInputs.buffers(), fOutputs.buffers());
    frames.write(first, count, fOutputs.buffers(), 2);
    frames.passThrough(first, count, 2, fTone);
}
