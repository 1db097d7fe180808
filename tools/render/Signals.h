#pragma once
// The audio the demo host plays through the plug-in and writes out:
// interleaved stereo, read and written with libsndfile.
#include <string>
#include <vector>

#include "CommandLine.h"

struct Signal {
    std::vector<float> samples;  // interleaved stereo
    int rate = 0;
    std::string description;

    long frames() const { return static_cast<long>(samples.size() / 2); }
    // Cuts the signal to `frames`, or pads it with silence.
    void resize(long frames) { samples.resize(static_cast<size_t>(frames) * 2, 0.0f); }
};

// Reads a sound file: mono is played on both channels, channels past two
// are dropped. Returns an empty text on success, else the error.
std::string loadSignal(const std::string& path, Signal& signal);

// A built-in signal ("chord", "noise" or "dc") of `frames` frames.
void makeSignal(const std::string& name, long frames, int rate, Signal& signal);

// Samples an integer format cannot hold: beyond full scale, or not a number.
struct Clipping {
    long samples = 0;
    double peak = 0.0;  // the largest magnitude among them
};

Clipping findClipping(const Signal& signal);

// Writes a WAV file next to `path` and renames it on success, so that a
// failed run never leaves a partial file under the requested name. Integer
// formats clip what lies beyond full scale. Returns an empty text on
// success, else the error.
std::string writeWav(const std::string& path, const Signal& signal, SampleFormat format);
