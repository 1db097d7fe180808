#include "Signals.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>

std::string loadSignal(const std::string& path, Signal& signal)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return "cannot read input '" + path + "': " + sf_strerror(nullptr);
    std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (read <= 0) return "input '" + path + "' holds no audio";
    signal.rate = info.samplerate;
    signal.resize(static_cast<long>(read));
    for (sf_count_t f = 0; f < read; ++f) {
        const float* frame = &frames[static_cast<size_t>(f) * info.channels];
        signal.samples[f * 2] = frame[0];
        signal.samples[f * 2 + 1] = info.channels > 1 ? frame[1] : frame[0];
    }
    signal.description =
        path + " (" + std::to_string(info.channels) + " channel" + (info.channels > 1 ? "s" : "") + ")";
    return "";
}

void makeSignal(const std::string& name, long frames, int rate, Signal& signal)
{
    signal.rate = rate;
    signal.samples.assign(static_cast<size_t>(frames) * 2, 0.0f);
    signal.description = "built-in " + name;
    std::minstd_rand noise(2026);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    // An A minor chord of soft sawtooth-like tones, slightly apart per channel.
    const double chord[] = {110.0, 220.0, 261.63, 329.63};
    for (long f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        for (int c = 0; c < 2; ++c) {
            double value = 0.0;
            if (name == "dc")
                value = 1.0;
            else if (name == "noise")
                value = uniform(noise);
            else
                for (double hz : chord)
                    for (int partial = 1; partial <= 4; ++partial)
                        value += 0.06 / partial * std::sin(2.0 * M_PI * hz * (1.0 + 0.002 * c) * partial * t);
            signal.samples[f * 2 + c] = static_cast<float>(value);
        }
    }
}

Clipping findClipping(const Signal& signal)
{
    Clipping clipping;
    for (float sample : signal.samples) {
        const double magnitude = std::fabs(sample);
        if (magnitude <= 1.0) continue;
        ++clipping.samples;
        if (magnitude > clipping.peak) clipping.peak = magnitude;  // a NaN is counted, not measured
    }
    return clipping;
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

}  // namespace

std::string writeWav(const std::string& path, const Signal& signal, SampleFormat format)
{
    const std::string partial = path + ".partial." + std::to_string(getpid());
    SF_INFO info = {};
    info.samplerate = signal.rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | subtype(format);
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (!file) return "cannot write '" + path + "': " + sf_strerror(nullptr);
    // Without clipping, libsndfile would wrap values past full scale around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The peak chunk of a float file holds the time of writing: without it,
    // the same render gives the same file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t written = sf_writef_float(file, signal.samples.data(), signal.frames());
    const int closed = sf_close(file);
    if (written != signal.frames() || closed != 0 || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return "cannot write '" + path + "'";
    }
    return "";
}
