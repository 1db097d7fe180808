// Hosts run contexts on several threads at once, and may move a context's
// blocks to another thread between calls. Contexts share only what the
// library keeps process-wide (the sine table, the list of observer GUIs);
// each thread must get exactly the output it would get alone. Built with
// ThreadSanitizer, these runs also show that nothing shared is raced on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reliability/HostSession.h"

namespace {

using namespace host_session;

struct Session {
    int blockSize;
    int voices;
    int rate;
};

// The bytes of everything a context renders for one session: notes on,
// noise in, a volume change half-way, then the notes off.
uint64_t renderDigest(const Session& s, uint32_t seed)
{
    const int blocks = 8;
    Context context = makeContext(s.blockSize, s.voices, s.rate);
    OrvikContext* c = context.get();
    for (int v = 0; v < s.voices; ++v) Orvik_keyOn(c, 0, 48 + 5 * v, 100);
    const size_t samples = static_cast<size_t>(s.blockSize) * 2;
    std::vector<float> input(samples), output(samples);
    Noise noise(seed);
    uint64_t digest = 1469598103934665603ull;  // FNV-1a over the output bytes
    for (int b = 0; b < blocks; ++b) {
        if (b == blocks / 2) Orvik_setParameterValue(c, Orvik_getParamIndex(c, "volume"), -6.0f);
        noise.fill(input.data(), samples);
        Orvik_process(c, input.data(), output.data(), s.blockSize, 2);
        const auto* bytes = reinterpret_cast<const unsigned char*>(output.data());
        for (size_t i = 0; i < samples * sizeof(float); ++i) digest = (digest ^ bytes[i]) * 1099511628211ull;
    }
    for (int v = 0; v < s.voices; ++v) Orvik_keyOff(c, 0, 48 + 5 * v, 0);
    return digest;
}

Session sessionFor(int thread, int round)
{
    static const int kBlocks[] = {64, 256, 17, 1024};
    static const int kVoices[] = {1, 2, 8, 3};
    static const int kRates[] = {22050, 44100, 96000, 192000, 8000};
    return {kBlocks[thread], kVoices[(thread + round) % 4], kRates[(thread + round) % 5]};
}

TEST(ThreadSafetyTest, FourThreadsWithContextsOfTheirOwn)
{
    const int threads = 4, rounds = 12;
    // What each session renders when nothing else runs.
    std::vector<uint64_t> expected(threads * rounds);
    for (int t = 0; t < threads; ++t) {
        for (int r = 0; r < rounds; ++r) expected[t * rounds + r] = renderDigest(sessionFor(t, r), t * 100u + r);
    }

    std::vector<uint64_t> rendered(threads * rounds, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &rendered] {
            for (int r = 0; r < rounds; ++r) rendered[t * rounds + r] = renderDigest(sessionFor(t, r), t * 100u + r);
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int i = 0; i < threads * rounds; ++i)
        EXPECT_EQ(rendered[i], expected[i]) << "thread " << i / rounds << ", round " << i % rounds;
}

// Hands one job at a time to a worker thread and waits for it, the way a
// host's control thread hands blocks to its audio thread.
class Handoff {
public:
    template <typename Job>
    void run(Job job)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fJob = job;
        fPending = true;
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return !fPending; });
    }

    void serve()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            fChanged.wait(lock, [this] { return fPending || fStop; });
            if (fStop) return;
            fJob();
            fPending = false;
            fChanged.notify_all();
        }
    }

    void stop()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fStop = true;
        fChanged.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::function<void()> fJob;
    bool fPending = false;
    bool fStop = false;
};

// Notes and parameters from the calling thread, blocks through `processBlock`.
template <typename ProcessBlock>
std::vector<float> playScore(OrvikContext* c, ProcessBlock processBlock)
{
    const int block = 128, blocks = 48;
    std::vector<float> input(block * 2), output(block * 2), all;
    Noise noise(99);
    for (int b = 0; b < blocks; ++b) {
        if (b % 6 == 0) Orvik_keyOn(c, 0, 50 + b / 6, 110);
        if (b % 6 == 3) Orvik_keyOff(c, 0, 50 + b / 6, 0);
        if (b == 20) Orvik_setParameterValue(c, Orvik_getParamIndex(c, "volume"), -3.0f);
        if (b == 30) Orvik_contextInit(c, 32000);
        noise.fill(input.data(), input.size());
        processBlock(input.data(), output.data(), block);
        all.insert(all.end(), output.begin(), output.end());
    }
    return all;
}

TEST(ThreadSafetyTest, BlocksOnASecondThreadWhileTheFirstWaits)
{
    for (int voices : {1, 4}) {
        SCOPED_TRACE(voices);
        Context alone = makeContext(128, voices, 48000);
        const std::vector<float> expected = playScore(
            alone.get(), [&](float* in, float* out, int frames) { Orvik_process(alone.get(), in, out, frames, 2); });

        Handoff handoff;
        std::thread audio([&handoff] { handoff.serve(); });
        Context context;
        handoff.run([&] { context = makeContext(128, voices, 48000); });
        const std::vector<float> handed = playScore(context.get(), [&](float* in, float* out, int frames) {
            handoff.run([&] { Orvik_process(context.get(), in, out, frames, 2); });
        });
        handoff.run([&] { context.reset(); });
        handoff.stop();
        audio.join();
        ASSERT_EQ(handed.size(), expected.size());
        EXPECT_EQ(std::memcmp(handed.data(), expected.data(), handed.size() * sizeof(float)), 0);
    }
}

// Standard output sent to a file while it lives, so that what every thread
// wrote can be read back; then it goes where it went before.
class CapturedStdout {
public:
    CapturedStdout()
    {
        std::fflush(stdout);
        char name[] = "/tmp/orvik-lines-XXXXXX";
        const int fd = mkstemp(name);
        fPath = name;
        fSaved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~CapturedStdout()
    {
        restore();
        std::remove(fPath.c_str());
    }
    // Gives standard output back and returns every line written meanwhile.
    std::vector<std::string> lines()
    {
        restore();
        std::vector<std::string> all;
        std::ifstream file(fPath);
        for (std::string line; std::getline(file, line);) all.push_back(line);
        return all;
    }

private:
    void restore()
    {
        if (fSaved < 0) return;
        std::fflush(stdout);
        dup2(fSaved, STDOUT_FILENO);
        close(fSaved);
        fSaved = -1;
    }

    std::string fPath;
    int fSaved = -1;
};

// Whether `line` is exactly one of the allocator's two lines: it is read
// back with the format's fields and must print again the same.
bool isAllocatorLine(const std::string& line)
{
    char kind[16] = {};
    int voiceDate = 0, date = 0, voice = 0, pitch = 0;
    char again[160];
    if (std::sscanf(line.c_str(), "Steal %15s voice : voice_date %d cur_date = %d voice = %d", kind, &voiceDate, &date,
                    &voice) == 4) {
        std::snprintf(again, sizeof again, "Steal %s voice : voice_date %d cur_date = %d voice = %d", kind, voiceDate,
                      date, voice);
        return line == again && (std::string(kind) == "release" || std::string(kind) == "playing");
    }
    if (std::sscanf(line.c_str(), "Playing pitch = %d not found", &pitch) == 1) {
        std::snprintf(again, sizeof again, "Playing pitch = %d not found", pitch);
        return line == again;
    }
    return false;
}

// Contexts on eight threads, each stealing voices and releasing notes that
// are not playing as fast as it can: every line that reaches standard
// output is one whole line of one of the allocator's two kinds, and none
// is lost.
TEST(ThreadSafetyTest, AllocatorLinesFromManyThreadsStayWhole)
{
    const int threads = 8, contextsPerThread = 3, rounds = 1000;
    // Per round and context: two steals and one unmatched key-off.
    const long expectedLines = static_cast<long>(threads) * contextsPerThread * rounds * 3;
    std::vector<std::string> lines;
    {
        CapturedStdout captured;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t] {
                std::vector<Context> contexts;
                for (int i = 0; i < contextsPerThread; ++i) contexts.push_back(makeContext(64, 2, 48000));
                for (int r = 0; r < rounds; ++r) {
                    for (Context& context : contexts) {
                        OrvikContext* c = context.get();
                        for (int n = 0; n < 4; ++n) Orvik_keyOn(c, 0, 40 + (r + n) % 40, 100);  // two steals
                        Orvik_keyOff(c, 0, 1000 + t, 0);                                        // never played
                        Orvik_allNotesOff(c, true);
                    }
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
        lines = captured.lines();
    }
    long malformed = 0;
    for (const std::string& line : lines) {
        if (!isAllocatorLine(line)) {
            if (++malformed <= 5) ADD_FAILURE() << "malformed line: \"" << line << "\"";
        }
    }
    EXPECT_EQ(malformed, 0);
    EXPECT_EQ(static_cast<long>(lines.size()), expectedLines);
    reportFigure("allocator_lines_checked", static_cast<long long>(lines.size()));
}

// A host may switch a context's messages from its control thread while
// its audio thread plays notes on it; every note that could report reads
// the switch, so under ThreadSanitizer a plain flag shows as a race.
// Whatever the interleaving, what reaches standard output are whole lines,
// and once the switch is off (the control thread joined) nothing more is
// written.
TEST(ThreadSafetyTest, MessagesSwitchedFromAnotherThreadWhileNotesPlay)
{
    const int rounds = 2000;
    const int kUnmatchedAfterOff = 4242;  // a pitch only the last burst releases
    Context context = makeContext(64, 2, 48000);
    OrvikContext* c = context.get();
    std::vector<std::string> lines;
    {
        CapturedStdout captured;
        std::atomic<bool> playing{true};
        std::thread control([c, &playing] {
            for (int i = 0; playing.load(); ++i) {
                Orvik_setMessagesEnabled(c, i % 2 == 0);
                std::this_thread::yield();
            }
            Orvik_setMessagesEnabled(c, false);
        });
        std::vector<float> buffer(64 * 2);
        for (int r = 0; r < rounds; ++r) {
            for (int n = 0; n < 4; ++n) Orvik_keyOn(c, 0, 40 + (r + n) % 40, 100);  // two steals
            Orvik_keyOff(c, 0, 1000, 0);                                            // never played
            Orvik_process(c, buffer.data(), buffer.data(), 64, 2);
            Orvik_allNotesOff(c, true);
        }
        playing = false;
        control.join();
        for (int n = 0; n < 4; ++n) Orvik_keyOn(c, 0, 40 + n, 100);
        Orvik_keyOff(c, 0, kUnmatchedAfterOff, 0);
        lines = captured.lines();
    }
    const std::string afterOff = "Playing pitch = " + std::to_string(kUnmatchedAfterOff) + " not found";
    long malformed = 0;
    for (const std::string& line : lines) {
        EXPECT_NE(line, afterOff) << "written with messages off";
        if (!isAllocatorLine(line) && ++malformed <= 5) ADD_FAILURE() << "malformed line: \"" << line << "\"";
    }
    EXPECT_EQ(malformed, 0);
    EXPECT_LE(static_cast<long>(lines.size()), rounds * 3L);
}

}  // namespace
