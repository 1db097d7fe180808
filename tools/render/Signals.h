#pragma once
// The audio the demo host plays through the plug-in and writes out, a piece
// at a time: interleaved stereo, read and written with libsndfile. Nothing
// here holds more than a fixed number of frames, however long the render.
#include <sndfile.h>

#include <random>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PartialFile.h"
#include "RenderLimits.h"

// Where the render's input comes from, one piece after the other.
class InputSignal {
public:
    virtual ~InputSignal() = default;
    // The next `frames` interleaved stereo frames.
    virtual void read(float* stereo, int frames) = 0;
};

// A sound file, read a chunk at a time: mono is played on both channels,
// channels past two are dropped, and past the file's end comes silence.
class SoundFileInput : public InputSignal {
public:
    SoundFileInput() = default;
    SoundFileInput(const SoundFileInput&) = delete;
    SoundFileInput& operator=(const SoundFileInput&) = delete;
    ~SoundFileInput() override;

    // Opens `path` and checks what its header claims. Returns an empty text
    // on success, else the error.
    std::string open(const std::string& path);

    int rate() const { return fInfo.samplerate; }
    long frames() const { return static_cast<long>(fInfo.frames); }
    int channels() const { return fInfo.channels; }

    void read(float* stereo, int frames) override;

private:
    SNDFILE* fFile = nullptr;
    SF_INFO fInfo = {};
    std::vector<float> fChunk;  // frames of the file's own channel count
};

// A built-in signal, "chord", "noise" or "dc", computed frame by frame.
class BuiltInSignal : public InputSignal {
public:
    BuiltInSignal(std::string name, int rate);
    void read(float* stereo, int frames) override;

private:
    double sample(int channel);

    std::string fName;
    int fRate;
    long fFrame = 0;
    std::minstd_rand fNoise{2026};
    std::uniform_real_distribution<float> fUniform{-0.5f, 0.5f};
};

// Samples an integer format cannot hold: beyond full scale, or not a number.
struct Clipping {
    long samples = 0;
    double peak = 0.0;  // the largest magnitude among them
};

// Peak and RMS of each channel, and the clipping, gathered as the output
// passes.
class SignalMeter {
public:
    void add(const float* stereo, int frames);

    long frames() const { return fFrames; }
    double peak(int channel) const { return fPeak[channel]; }
    double rms(int channel) const;
    const Clipping& clipping() const { return fClipping; }

private:
    long fFrames = 0;
    double fPeak[2] = {0.0, 0.0};
    double fEnergy[2] = {0.0, 0.0};
    Clipping fClipping;
};

// The file a WavWriter's libsndfile writes through (its virtual I/O), so
// that a failing system call's cause is known: the first one's errno.
struct WavSink {
    int descriptor = -1;
    int error = 0;
};

// Writes a WAV file beside `path` as the render goes and gives it that name
// only on commit(), so that a failed run never leaves a partial file under
// the requested name. Integer formats clip what lies beyond full scale.
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Returns an empty text on success, else the error.
    std::string open(const std::string& path, int rate, SampleFormat format);
    // False when the file cannot take them; close() then says why.
    bool write(const float* stereo, int frames);
    // Writes what is left and closes the file; returns an empty text on
    // success, else the error with its cause: the first failing system
    // call's (a full disk, a size limit, a lost file system), whether a
    // write's, the last flush's or the close's.
    std::string close();
    // Gives the closed file its name; an empty text on success.
    std::string commit() { return fFile.commit(); }
    // The file being written, until commit.
    PartialFile& file() { return fFile; }

private:
    bool flush();
    std::string failure(const std::string& reason) const;

    PartialFile fFile;
    WavSink fSink;  // the temporary, open
    SNDFILE* fSound = nullptr;
    std::vector<float> fPending;  // frames not yet handed to libsndfile
    std::string fWriteError;      // libsndfile's word for its first failed write
};
