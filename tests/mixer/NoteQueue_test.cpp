#include "mixer/NoteQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mixer/NoteSchedule.h"

namespace {

NoteEvent keyOn(uint64_t tick, int pitch)
{
    NoteEvent event;
    event.tick = tick;
    event.kind = NoteEvent::kKeyOn;
    event.first = pitch;
    event.second = 100;
    return event;
}

// The pitches of the waiting events, earliest first, taking them all.
std::vector<int> drain(NoteSchedule& schedule, NoteQueue& queue)
{
    std::vector<int> pitches;
    while (!schedule.empty()) {
        pitches.push_back(schedule.front().first);
        schedule.pop();
        queue.applied();
    }
    return pitches;
}

// Each test takes an instance number of its own: the queues are the
// library's, shared by the whole process.
struct QueueFixture : ::testing::Test {
    explicit QueueFixture(int instance) : queue(*NoteQueue::forInstance(instance)) { queue.hold(&effect); }
    ~QueueFixture() override { queue.giveUp(&effect, schedule.waiting()); }
    int effect = 0;
    NoteQueue& queue;
    NoteSchedule schedule;
};

struct NoteQueueOrderTest : QueueFixture {
    NoteQueueOrderTest() : QueueFixture(40) {}
};

TEST_F(NoteQueueOrderTest, TickOrderAcrossBlocksAndCallOrderForEqualTicks)
{
    for (const auto& [tick, pitch] : std::vector<std::pair<uint64_t, int>>{{50, 1}, {10, 2}, {50, 3}, {10, 4}}) {
        ASSERT_TRUE(queue.send(keyOn(tick, pitch)));
    }
    schedule.collect(queue);
    // Later arrivals merge in among the waiting ones, after those of the
    // same tick that came first.
    for (const auto& [tick, pitch] : std::vector<std::pair<uint64_t, int>>{{10, 5}, {0, 6}, {50, 7}, {30, 8}}) {
        ASSERT_TRUE(queue.send(keyOn(tick, pitch)));
    }
    schedule.collect(queue);
    EXPECT_EQ(drain(schedule, queue), (std::vector<int>{6, 2, 4, 5, 8, 1, 3, 7}));
}

struct NoteQueueCapacityTest : QueueFixture {
    NoteQueueCapacityTest() : QueueFixture(41) {}
};

TEST_F(NoteQueueCapacityTest, WaitingEventsCountAgainstTheCapacityUntilApplied)
{
    const uint64_t refusedBefore = queue.refusals();
    for (uint32_t i = 0; i < NoteQueue::kCapacity; ++i) ASSERT_TRUE(queue.send(keyOn(1000 + i, 60)));
    EXPECT_FALSE(queue.send(keyOn(0, 61)));
    schedule.collect(queue);
    EXPECT_EQ(schedule.waiting(), NoteQueue::kCapacity);
    EXPECT_FALSE(queue.send(keyOn(0, 62))) << "taken out of the ring is not yet applied";
    EXPECT_EQ(queue.refusals() - refusedBefore, 2u);
    schedule.pop();
    queue.applied();
    EXPECT_TRUE(queue.send(keyOn(0, 63)));
    // Around the ring more than once, positions wrapping past the capacity.
    drain(schedule, queue);
    for (int round = 0; round < 3; ++round) {
        schedule.collect(queue);
        drain(schedule, queue);
        for (uint32_t i = 0; i < NoteQueue::kCapacity; ++i) ASSERT_TRUE(queue.send(keyOn(i, 64)));
    }
}

struct NoteQueueHolderTest : QueueFixture {
    NoteQueueHolderTest() : QueueFixture(42) {}
};

// Whose events are whose: an effect made at the address of one released
// (as an allocator hands a freed block back) is a new holder all the same.
TEST_F(NoteQueueHolderTest, EventsGoToTheHolderTheyWereAcceptedFor)
{
    int other = 0;
    EXPECT_FALSE(queue.hold(&other)) << "held already";
    ASSERT_TRUE(queue.send(keyOn(5, 70)));
    queue.giveUp(&effect, schedule.waiting());
    ASSERT_TRUE(queue.send(keyOn(5, 71))) << "kept for the next holder";
    ASSERT_TRUE(queue.hold(&effect));  // the same address again
    ASSERT_TRUE(queue.send(keyOn(5, 72)));
    schedule.collect(queue);
    EXPECT_EQ(drain(schedule, queue), (std::vector<int>{71, 72}));
    // Every event was applied or dropped: the whole capacity is free.
    for (uint32_t i = 0; i < NoteQueue::kCapacity; ++i) ASSERT_TRUE(queue.send(keyOn(i, 60)));
    schedule.collect(queue);
}

NoteEvent allNotesOff(uint64_t tick, bool hard)
{
    NoteEvent event;
    event.tick = tick;
    event.kind = NoteEvent::kAllNotesOff;
    event.first = hard ? 1 : 0;
    return event;
}

struct NoteQueueFullTest : QueueFixture {
    NoteQueueFullTest() : QueueFixture(44) {}
};

// Those that find the queue full are kept as one: the earliest tick, hard
// if any was; for the holder of their generation only.
TEST_F(NoteQueueFullTest, AllNotesOffIsNeverRefusedForAFullQueue)
{
    for (uint32_t i = 0; i < NoteQueue::kCapacity; ++i) ASSERT_TRUE(queue.send(keyOn(100000 + i, 60)));
    const uint64_t refusedBefore = queue.refusals();
    EXPECT_FALSE(queue.send(keyOn(0, 61)));
    EXPECT_TRUE(queue.send(allNotesOff(300, false)));
    EXPECT_TRUE(queue.send(allNotesOff(200, false)));
    EXPECT_TRUE(queue.send(allNotesOff(400, true)));
    EXPECT_EQ(queue.refusals() - refusedBefore, 1u);
    NoteEvent kept;
    ASSERT_TRUE(queue.peekKeptAllNotesOff(kept));
    EXPECT_EQ(kept.tick, 200u);
    EXPECT_EQ(kept.first, 1) << "hard";
    ASSERT_TRUE(queue.takeKeptAllNotesOff(kept));
    EXPECT_FALSE(queue.peekKeptAllNotesOff(kept)) << "taken";

    // One kept for a holder that has gone never reaches the next.
    ASSERT_TRUE(queue.send(allNotesOff(500, true)));
    queue.giveUp(&effect, 0);
    ASSERT_TRUE(queue.hold(&effect));
    schedule.collect(queue);
    EXPECT_TRUE(schedule.empty()) << "the key-ons were the last holder's";
    EXPECT_FALSE(queue.peekKeptAllNotesOff(kept));
}

// Once a clock is known, a tick more than the horizon past it is refused,
// an all-notes-off too; up to the horizon everything is taken.
TEST_F(NoteQueueFullTest, EventsBeyondTheHorizonAreRefused)
{
    const uint64_t now = 1000000;
    NoteQueue::publishClock(now, 48000);
    const uint64_t latest = now + uint64_t{NoteQueue::kHorizonSeconds} * 48000;
    EXPECT_TRUE(queue.send(keyOn(latest, 60)));
    EXPECT_TRUE(queue.send(keyOn(0, 60))) << "a past tick is due at once";
    EXPECT_FALSE(queue.send(keyOn(latest + 1, 60)));
    EXPECT_FALSE(queue.send(keyOn(UINT64_MAX, 60)));
    EXPECT_FALSE(queue.send(allNotesOff(UINT64_MAX, true)));
    NoteQueue::publishClock(UINT64_MAX - 10, 48000);  // no overflow near the end of time
    EXPECT_TRUE(queue.send(keyOn(UINT64_MAX, 60)));
    NoteQueue::publishClock(0, 48000);  // the clock the other tests' ticks fit in
    schedule.collect(queue);
}

struct NoteQueueSendersTest : QueueFixture {
    NoteQueueSendersTest() : QueueFixture(43) {}
};

// Senders on four threads against one reader: every accepted event arrives
// once, each sender's events in the order it sent them (all share one
// tick), and a refusal only ever means the queue was full.
TEST_F(NoteQueueSendersTest, EveryAcceptedEventArrivesOnceInEachSendersOrder)
{
    constexpr int kSenders = 4, kPerSender = 20000;
    std::atomic<int> accepted{0};
    std::atomic<bool> start{false};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            while (!start.load()) std::this_thread::yield();
            for (int i = 0; i < kPerSender;) {
                NoteEvent event = keyOn(7, sender);
                event.second = i;
                if (queue.send(event)) {
                    ++accepted;
                    ++i;
                } else {
                    std::this_thread::yield();  // full: the reader catches up
                }
            }
        });
    }
    start = true;
    std::vector<int> next(kSenders, 0);
    int received = 0;
    while (received < kSenders * kPerSender) {
        schedule.collect(queue);
        while (!schedule.empty()) {
            const NoteEvent& event = schedule.front();
            ASSERT_EQ(event.second, next[static_cast<size_t>(event.first)]) << "sender " << event.first;
            ++next[static_cast<size_t>(event.first)];
            ++received;
            schedule.pop();
            queue.applied();
        }
    }
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(received, accepted.load());
    schedule.collect(queue);
    EXPECT_TRUE(schedule.empty());
}

}  // namespace
