/*
 * Supplies stereo input from a sound file or a built-in generator, measures a signal, and writes
 * stereo WAV files. Both inputs fill interleaved stereo buffers of whatever length is asked for
 * and carry on where the last call ended. The writer collects frames into chunks for libsndfile,
 * which reaches the file through callbacks on a WavSink, so that the system's own error number is
 * kept for the message. Functions that return a string report success as an empty one. A render is
 * known to be written only once close() has returned that.
 */
#include "Signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "Printable.h"

namespace {

// Frames read from or written to libsndfile at once: few calls, little memory.
constexpr int kChunkFrames = 16384;

}  // namespace

SoundFileInput::~SoundFileInput()
{
    if (fFile) sf_close(fFile);
}

std::string SoundFileInput::open(const std::string& path)
{
    const std::string name = "input '" + printable(path) + "'";
    fFile = sf_open(path.c_str(), SFM_READ, &fInfo);
    if (!fFile) return "cannot read " + name + ": " + sf_strerror(nullptr);
    // The header's claims are checked before the channel count sizes the buffer below.
    if (fInfo.samplerate < 1 || fInfo.samplerate > kMaxRate)
        return name + " claims a sample rate of " + std::to_string(fInfo.samplerate) +
               " Hz; the tool renders at 1 to " + std::to_string(kMaxRate) + " Hz";
    if (fInfo.frames <= 0 || fInfo.channels < 1) return name + " holds no audio";
    fChunk.resize(static_cast<size_t>(kChunkFrames) * fInfo.channels);
    return "";
}

// Works in chunks: 40000 frames take reads of 16384, 16384 and 7232. Needs a successful open(),
// which sizes the chunk.
void SoundFileInput::read(float* stereo, int frames)
{
    while (frames > 0) {
        const int want = std::min(frames, kChunkFrames);
        // A file shorter than its header said, or unreadable from here on,
        // goes on as silence, like the time past its end.
        const sf_count_t got = std::max<sf_count_t>(0, sf_readf_float(fFile, fChunk.data(), want));
        for (sf_count_t f = 0; f < got; ++f) {
            // Mono goes to both sides; of more than two channels, the first two are kept.
            const float* frame = &fChunk[static_cast<size_t>(f) * fInfo.channels];
            stereo[f * 2] = frame[0];
            stereo[f * 2 + 1] = fInfo.channels > 1 ? frame[1] : frame[0];
        }
        // Fills from where the file stopped to the end of the chunk, so the caller gets all the
        // frames it asked for.
        std::fill(stereo + got * 2, stereo + std::ptrdiff_t{want} * 2, 0.0f);
        stereo += std::ptrdiff_t{want} * 2;
        frames -= want;
    }
}

BuiltInSignal::BuiltInSignal(std::string name, int rate) : fName(std::move(name)), fRate(rate)
{}

// Gives one channel's value at the current frame; read() moves the frame on after both channels.
// Noise draws anew at each call, so the two sides differ. Any name but "dc" and "noise" gives the
// chord.
double BuiltInSignal::sample(int channel)
{
    if (fName == "dc") return 1.0;
    if (fName == "noise") return fUniform(fNoise);
    // An A minor chord of soft sawtooth-like tones, slightly apart per channel.
    const double chord[] = {110.0, 220.0, 261.63, 329.63};
    const double t = static_cast<double>(fFrame) / fRate;
    double value = 0.0;
    for (double hz : chord)
        for (int partial = 1; partial <= 4; ++partial)
            value += 0.06 / partial * std::sin(2.0 * M_PI * hz * (1.0 + 0.002 * channel) * partial * t);
    return value;
}

void BuiltInSignal::read(float* stereo, int frames)
{
    for (int f = 0; f < frames; ++f, ++fFrame)
        for (int c = 0; c < 2; ++c) stereo[f * 2 + c] = static_cast<float>(sample(c));
}

void SignalMeter::add(const float* stereo, int frames)
{
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            const double v = stereo[f * 2 + c];
            // std::max keeps its first argument when the comparison fails, so a NaN leaves the
            // peak as it was.
            fPeak[c] = std::max(fPeak[c], std::fabs(v));
            fEnergy[c] += v * v;
            const double magnitude = std::fabs(v);
            // Exactly full scale is not clipping. A NaN fails this comparison and so goes on to be
            // counted.
            if (magnitude <= 1.0) continue;
            ++fClipping.samples;
            if (magnitude > fClipping.peak) fClipping.peak = magnitude;  // a NaN is counted, not measured
        }
    fFrames += frames;
}

double SignalMeter::rms(int channel) const
{
    // Energy is kept per channel, so it is divided by frames, not samples; the 1 avoids dividing
    // by zero before anything was added.
    return std::sqrt(fEnergy[channel] / static_cast<double>(std::max(1L, fFrames)));
}

namespace {

int subtype(SampleFormat format)
{
    switch (format) {
        case SampleFormat::Pcm16: return SF_FORMAT_PCM_16;
        case SampleFormat::Pcm24: return SF_FORMAT_PCM_24;
        case SampleFormat::Float: break;
    }
    return SF_FORMAT_FLOAT;
}

// libsndfile's virtual I/O onto a WavSink.
WavSink& sinkOf(void* data)
{
    return *static_cast<WavSink*>(data);
}

sf_count_t sinkLength(void* data)
{
    // fstat() gives the size without moving the file's position, which the next write relies on.
    struct stat status;
    return fstat(sinkOf(data).descriptor, &status) == 0 ? status.st_size : -1;
}

sf_count_t sinkSeek(sf_count_t offset, int whence, void* data)
{
    return lseek(sinkOf(data).descriptor, static_cast<off_t>(offset), whence);
}

sf_count_t sinkRead(void* buffer, sf_count_t count, void* data)
{
    WavSink& sink = sinkOf(data);
    const ssize_t read = ::read(sink.descriptor, buffer, static_cast<size_t>(count));
    if (read < 0 && !sink.error) sink.error = errno;
    return read < 0 ? 0 : read;
}

sf_count_t sinkWrite(const void* buffer, sf_count_t count, void* data)
{
    WavSink& sink = sinkOf(data);
    const char* bytes = static_cast<const char*>(buffer);
    sf_count_t done = 0;
    // write() may take only part: if 60 of 100 bytes go out, the next round offers the other 40. A
    // signal that interrupts it is no error.
    while (done < count) {
        const ssize_t written = ::write(sink.descriptor, bytes + done, static_cast<size_t>(count - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // Only the first error is kept, since later ones may just follow from it. A write that
            // takes nothing sets no errno, so it is reported as a full disk.
            if (!sink.error) sink.error = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    return done;
}

sf_count_t sinkTell(void* data)
{
    return lseek(sinkOf(data).descriptor, 0, SEEK_CUR);
}

// Filled by position: the order must be that of SF_VIRTUAL_IO's members.
SF_VIRTUAL_IO gSinkIo = {sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};

}  // namespace

WavWriter::~WavWriter()
{
    // The sound goes first, because closing it still writes to the descriptor. After close() both
    // tests fail, so nothing is closed twice.
    if (fSound) sf_close(fSound);
    if (fSink.descriptor >= 0) ::close(fSink.descriptor);
}

std::string WavWriter::failure(const std::string& reason) const
{
    return "cannot write '" + printable(fFile.path()) + "': " + reason;
}

std::string WavWriter::open(const std::string& path, int rate, SampleFormat format)
{
    fFile.reset(path);
    fSink.descriptor = ::open(fFile.partialPath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fSink.descriptor < 0) return failure(std::generic_category().message(errno));
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | subtype(format);
    // libsndfile keeps the address of fSink and hands it to every callback, so the sink must stay
    // in place until the sound is closed.
    fSound = sf_open_virtual(&gSinkIo, SFM_WRITE, &info, &fSink);
    if (!fSound) return failure(fSink.error ? std::generic_category().message(fSink.error) : sf_strerror(nullptr));
    // Without clipping, libsndfile would wrap values past full scale around.
    sf_command(fSound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The peak chunk of a float file holds the time of writing: without it,
    // the same render gives the same file.
    sf_command(fSound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    fPending.reserve(static_cast<size_t>(kChunkFrames) * 2);
    return "";
}

bool WavWriter::flush()
{
    const sf_count_t frames = static_cast<sf_count_t>(fPending.size() / 2);
    const bool written = sf_writef_float(fSound, fPending.data(), frames) == frames;
    if (!written && fWriteError.empty()) fWriteError = sf_strerror(fSound);
    // Emptied after a failure too, so write() always finds room for at least one frame.
    fPending.clear();
    return written && !fSink.error;
}

// Success may mean only that the frames are held. With 10000 pending, 10000 more are split: 6384
// fill the chunk and flush it, and 3616 wait for a later flush or close().
bool WavWriter::write(const float* stereo, int frames)
{
    while (frames > 0) {
        const int room = kChunkFrames - static_cast<int>(fPending.size() / 2);
        const int taken = std::min(frames, room);
        fPending.insert(fPending.end(), stereo, stereo + std::ptrdiff_t{taken} * 2);
        stereo += std::ptrdiff_t{taken} * 2;
        frames -= taken;
        if (taken == room && !flush()) return false;
    }
    return true;
}

// The first failure is the one reported: the system's (a full disk, a
// size limit, a lost file system), from any write, libsndfile's own closing
// (it writes the header's sizes) or the file's close; else libsndfile's.
std::string WavWriter::close()
{
    if (!fSound) return failure("it is not open");
    // The result can be ignored: a failure has left its reason in the sink or in fWriteError, and
    // both are read below.
    flush();
    const int closed = sf_close(fSound);
    fSound = nullptr;
    // The descriptor must outlast sf_close(), and its own close can be the first to report a
    // failed write.
    if (::close(fSink.descriptor) != 0 && !fSink.error) fSink.error = errno;
    fSink.descriptor = -1;
    std::string reason = fSink.error ? std::generic_category().message(fSink.error) : fWriteError;
    if (reason.empty() && closed != 0) reason = sf_error_number(closed);
    if (reason.empty()) return "";
    fFile.discard();
    return failure(reason);
}
