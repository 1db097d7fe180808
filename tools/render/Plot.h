#pragma once
// The picture of a render (--plot): each channel's waveform envelope, a
// spectrogram of the two channels' mix and the score's events, over one time
// axis, written as a PNG with cairo. What it draws is gathered while the
// render streams by, into a fixed number of columns: its memory does not
// grow with the render's length.
#include <string>
#include <vector>

#include "ScorePlayer.h"
#include "Spectrum.h"

class PlotRecorder {
public:
    // The columns of the picture, one per pixel of its time axis.
    static constexpr int kColumns = 1000;
    // The rows of the spectrogram, one per pixel, low frequencies at the bottom.
    static constexpr int kRows = 220;

    PlotRecorder(long frames, int rate);

    // The next `frames` interleaved stereo frames of the render.
    void add(const float* stereo, int frames);

    // Draws the picture into the PNG file `path`, with the events played and
    // a description of the input and the score; an empty text on success,
    // else the error.
    std::string write(const std::string& path, const std::vector<TimedEvent>& events, const std::string& input,
                      const std::string& score);

    // What a column holds, for the drawing and the tests.
    struct Envelope {
        float low = 0.0f;
        float high = 0.0f;
        bool empty = true;
    };
    const Envelope& envelope(int channel, int column) const { return fEnvelope[channel][column]; }
    // The spectrogram's level (dB) at a column and a row; the spectra of the
    // last columns are taken once the render has ended (finishSpectra()).
    float level(int column, int row) const { return fLevels[static_cast<size_t>(column) * kRows + row]; }
    // The frequency at the bottom edge of a row, on a logarithmic scale.
    double rowFrequency(double row) const;
    void finishSpectra();

    long frames() const { return fFrames; }
    int rate() const { return fRate; }

private:
    void addToSpectrum(float mono);
    void takeSpectrum();
    long spectrumEnd(int column) const;

    long fFrames;
    int fRate;
    long fSeen = 0;
    std::vector<Envelope> fEnvelope[2];
    // The last Spectrum::size() mono samples, oldest at fRingStart.
    Spectrum fSpectrum;
    std::vector<float> fRing;
    size_t fRingStart = 0;
    long fMonoSeen = 0;
    int fNextSpectrum = 0;
    std::vector<float> fLevels;
};
