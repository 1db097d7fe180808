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
    schedule.collect(queue, &effect);
    // Later arrivals merge in among the waiting ones, after those of the
    // same tick that came first.
    for (const auto& [tick, pitch] : std::vector<std::pair<uint64_t, int>>{{10, 5}, {0, 6}, {50, 7}, {30, 8}}) {
        ASSERT_TRUE(queue.send(keyOn(tick, pitch)));
    }
    schedule.collect(queue, &effect);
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
    schedule.collect(queue, &effect);
    EXPECT_EQ(schedule.waiting(), NoteQueue::kCapacity);
    EXPECT_FALSE(queue.send(keyOn(0, 62))) << "taken out of the ring is not yet applied";
    EXPECT_EQ(queue.refusals() - refusedBefore, 2u);
    schedule.pop();
    queue.applied();
    EXPECT_TRUE(queue.send(keyOn(0, 63)));
    // Around the ring more than once, positions wrapping past the capacity.
    drain(schedule, queue);
    for (int round = 0; round < 3; ++round) {
        schedule.collect(queue, &effect);
        drain(schedule, queue);
        for (uint32_t i = 0; i < NoteQueue::kCapacity; ++i) ASSERT_TRUE(queue.send(keyOn(i, 64)));
    }
}

struct NoteQueueHolderTest : QueueFixture {
    NoteQueueHolderTest() : QueueFixture(42) {}
};

TEST_F(NoteQueueHolderTest, ANewHolderDropsWhatWasSentForTheOldOne)
{
    int next = 0;
    EXPECT_FALSE(queue.hold(&next)) << "held already";
    ASSERT_TRUE(queue.send(keyOn(5, 70)));
    queue.giveUp(&effect, schedule.waiting());
    EXPECT_FALSE(queue.send(keyOn(5, 71))) << "nobody holds the number";
    ASSERT_TRUE(queue.hold(&next));
    ASSERT_TRUE(queue.send(keyOn(5, 72)));
    NoteSchedule nextSchedule;
    nextSchedule.collect(queue, &next);
    EXPECT_EQ(drain(nextSchedule, queue), std::vector<int>{72});
    queue.giveUp(&next, 0);
    ASSERT_TRUE(queue.hold(&effect));  // for the fixture to give up
    // Every event was applied or dropped: the whole capacity is free.
    for (uint32_t i = 0; i < NoteQueue::kCapacity; ++i) ASSERT_TRUE(queue.send(keyOn(i, 60)));
    schedule.collect(queue, &effect);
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
        schedule.collect(queue, &effect);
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
    schedule.collect(queue, &effect);
    EXPECT_TRUE(schedule.empty());
}

}  // namespace
