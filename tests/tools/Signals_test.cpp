// The demo host's sound files and built-in signals, read and written a
// piece at a time: the pieces must join into exactly what the file holds,
// and what a header claims is checked before anything is held for it.
#include "Signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {

using Sample = std::function<float(long frame, int channel)>;

class SignalsTest : public ::testing::Test {
protected:
    // Hands out a name in the temporary folder and notes it for removal, whether or not a file is
    // ever made there. The process id keeps test runs going on at the same time apart.
    std::string path(const std::string& name)
    {
        const std::string path = ::testing::TempDir() + name + "." + std::to_string(getpid());
        fPaths.push_back(path);
        return path;
    }

    // A float WAV file of `frames` frames whose samples `sample` gives.
    std::string writeFile(const std::string& name, int channels, long frames, const Sample& sample, int rate = 48000)
    {
        const std::string file = path(name);
        SF_INFO info = {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
        EXPECT_NE(sound, nullptr) << sf_strerror(nullptr);
        std::vector<float> samples(static_cast<size_t>(frames) * channels);
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) samples[f * channels + c] = sample(f, c);
        // This call counts frames, not samples, so the channel count is not multiplied in.
        sf_writef_float(sound, samples.data(), frames);
        sf_close(sound);
        return file;
    }

    // Overwrites the 32-bit little-endian number at byte `offset`.
    static void patch(const std::string& file, long offset, uint32_t value)
    {
        // Opening for both reading and writing keeps the contents; opening for output alone would
        // empty the file first.
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekp(offset);
        // Shifting puts the lowest byte first whatever the machine's own byte order: 192001, or
        // 0x2EE01, is written as 01 EE 02 00.
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 24)};
        stream.write(bytes, 4);
    }

    // Reads `frames` stereo frames from `input` in pieces of the given sizes,
    // over and over.
    static std::vector<float> readInPieces(InputSignal& input, long frames, const std::vector<int>& pieces)
    {
        std::vector<float> stereo(static_cast<size_t>(frames) * 2);
        // The sizes must be positive, or the loop may never end. The last piece is cut so that
        // exactly `frames` frames are read.
        for (long done = 0, i = 0; done < frames; ++i) {
            const int piece = static_cast<int>(std::min<long>(pieces[i % pieces.size()], frames - done));
            input.read(&stereo[done * 2], piece);
            done += piece;
        }
        return stereo;
    }

    void TearDown() override
    {
        for (const std::string& file : fPaths) std::remove(file.c_str());
    }

    std::vector<std::string> fPaths;
};

// Repeats every 1000 frames and sets each channel 0.5 below the one before, so a shifted frame or
// a swapped channel shows: frame 250 is 0.25 on channel 0 and -0.25 on channel 1.
float ramp(long frame, int channel)
{
    return static_cast<float>(frame % 1000) / 1000.0f - 0.5f * channel;
}

TEST_F(SignalsTest, ReadsAFileInPiecesAndThenSilence)
{
    // Longer than the chunks the reader takes from libsndfile, in pieces that
    // straddle them.
    const long frames = 40000;
    for (int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        SoundFileInput input;
        ASSERT_EQ(input.open(writeFile("ramp.wav", channels, frames, ramp)), "");
        EXPECT_EQ(input.frames(), frames);
        EXPECT_EQ(input.channels(), channels);
        // The eighth piece starts at frame 38391 and is cut to 6609 frames, so one single read
        // crosses the end of the file at 40000 and must fill its rest with zeros.
        const std::vector<float> stereo = readInPieces(input, frames + 5000, {1, 999, 16384, 20000, 7});
        for (long f = 0; f < frames + 5000; ++f) {
            const bool inFile = f < frames;
            // Mono on both channels; channels past two dropped.
            ASSERT_EQ(stereo[f * 2], inFile ? ramp(f, 0) : 0.0f) << f;
            ASSERT_EQ(stereo[f * 2 + 1], inFile ? ramp(f, channels > 1 ? 1 : 0) : 0.0f) << f;
        }
    }
}

struct ClaimedRate {
    uint32_t rate;
    const char* message;  // empty: the file opens
};

TEST_F(SignalsTest, RefusesARateOutsideTheRangeWhateverTheHeaderClaims)
{
    // Both ends of the range open and the first rate above it is refused. 2000000000 still fits a
    // signed 32-bit int, so it is reported as the number written, not as a negative one.
    const ClaimedRate kRates[] = {
        {2000000000, "claims a sample rate of 2000000000 Hz; the tool renders at 1 to 192000 Hz"},
        {192001, "claims a sample rate of 192001 Hz"},
        {192000, ""},
        {1, ""},
    };
    const std::string original = writeFile("short.wav", 2, 100, ramp);
    for (const ClaimedRate& claimed : kRates) {
        SCOPED_TRACE(claimed.rate);
        const std::string file = writeFile("claims.wav", 2, 100, ramp);
        patch(file, 24, claimed.rate);  // the fmt chunk's rate
        patch(file, 28, claimed.rate);  // and its bytes per second
        SoundFileInput input;
        const std::string error = input.open(file);
        if (*claimed.message) {
            EXPECT_NE(error.find(claimed.message), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(input.rate(), static_cast<int>(claimed.rate));
        }
    }
}

TEST_F(SignalsTest, RefusesAFileWithoutAudio)
{
    SoundFileInput empty;
    // The header is valid here and only the frames are missing, which gets another message than a
    // file that cannot be read as sound.
    EXPECT_NE(empty.open(writeFile("empty.wav", 2, 0, ramp)).find("holds no audio"), std::string::npos);
    const std::string text = path("text.wav");
    std::ofstream(text) << "not a sound file";
    SoundFileInput notSound;
    EXPECT_NE(notSound.open(text).find("cannot read input '"), std::string::npos);
}

TEST_F(SignalsTest, BuiltInSignalsAreTheSameInAnyPieces)
{
    for (const char* name : {"chord", "noise", "dc"}) {
        SCOPED_TRACE(name);
        // A signal keeps its position from one read to the next, so each way of reading needs its
        // own object. For the noise this also means that two new objects must give the same
        // sequence.
        BuiltInSignal whole(name, 44100), pieces(name, 44100);
        EXPECT_EQ(readInPieces(whole, 3000, {3000}), readInPieces(pieces, 3000, {1, 2, 511, 7}));
    }
}

TEST_F(SignalsTest, WritesNothingUnderTheNameUntilCommitted)
{
    const std::string file = path("out.wav");
    // Repeats the writer's own naming of its unfinished file. If that naming changes, this must
    // follow, or the checks that the file is gone would pass without proving anything.
    const std::string partial = file + ".partial." + std::to_string(getpid());
    std::vector<float> stereo(40000 * 2);
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = ramp(static_cast<long>(i / 2), static_cast<int>(i % 2));
    {
        // Leaves its scope with neither close nor commit, so the destructor has to remove the
        // unfinished file.
        WavWriter abandoned;
        ASSERT_EQ(abandoned.open(file, 48000, SampleFormat::Float), "");
        ASSERT_TRUE(abandoned.write(stereo.data(), 20000));
        EXPECT_FALSE(std::ifstream(file).good());
    }
    EXPECT_FALSE(std::ifstream(file).good());
    EXPECT_FALSE(std::ifstream(partial).good());

    WavWriter writer;
    ASSERT_EQ(writer.open(file, 48000, SampleFormat::Float), "");
    const int pieces[] = {1, 999, 16384, 20000, 7};  // across the writer's chunks
    for (long done = 0, i = 0; done < 40000; ++i) {
        const int piece = static_cast<int>(std::min<long>(pieces[i % 5], 40000 - done));
        ASSERT_TRUE(writer.write(&stereo[done * 2], piece));
        done += piece;
    }
    ASSERT_EQ(writer.close(), "");
    // Closing completes the data but does not publish it; the file appears under its own name only
    // with commit.
    EXPECT_FALSE(std::ifstream(file).good());
    ASSERT_EQ(writer.commit(), "");
    EXPECT_FALSE(std::ifstream(partial).good());

    SoundFileInput input;
    ASSERT_EQ(input.open(file), "");
    ASSERT_EQ(input.frames(), 40000);
    // Floats are written and read back unconverted, so the samples must match exactly.
    EXPECT_EQ(readInPieces(input, 40000, {40000}), stereo);
}

TEST_F(SignalsTest, TheMeterCountsWhatAnIntegerFormatWouldClip)
{
    const float samples[] = {0.5f, -0.25f, -2.0f, 1.0f, NAN, 0.0f, 1.5f, -0.5f};
    SignalMeter meter;
    // Each call adds two stereo frames, and the results must cover both calls. The left channel
    // gets 0.5, -2, NaN and 1.5, the right -0.25, 1, 0 and -0.5.
    meter.add(samples, 2);
    meter.add(samples + 4, 2);
    EXPECT_EQ(meter.frames(), 4);
    EXPECT_EQ(meter.clipping().samples, 3);  // -2, 1.5 and the NaN; 1.0 fits
    EXPECT_EQ(meter.clipping().peak, 2.0);
    EXPECT_EQ(meter.peak(0), 2.0);  // the NaN is not measured
    EXPECT_EQ(meter.peak(1), 1.0);
    EXPECT_TRUE(std::isnan(meter.rms(0)));  // but its energy is no number
    // The mean is over all four frames, the silent one included: 1.3125 / 4 is 0.328125 before the
    // root.
    EXPECT_DOUBLE_EQ(meter.rms(1), std::sqrt((0.0625 + 1.0 + 0.25) / 4));
}

}  // namespace
