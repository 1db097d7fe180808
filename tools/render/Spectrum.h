#pragma once
// The spectrum of a window of samples, for the picture of a render. The
// transform is a plain radix-2 FFT written here: the picture needs one
// power-of-two size now and then, not speed, and a library would bring a
// dependency for that alone.
#include <complex>
#include <vector>

// Replaces `values` (a power of two of them) by their discrete Fourier
// transform, X[k] = sum of x[n] e^(-2 pi i k n / N).
void fourierTransform(std::vector<std::complex<double>>& values);

// Level spectra of `size` samples (a power of two) under a Hann window.
class Spectrum {
public:
    explicit Spectrum(int size);

    int size() const { return static_cast<int>(fWindow.size()); }
    // The level of each bin from 0 to size / 2 in dB relative to a full-scale
    // sine, whose own bin reads 0 dB; silence reads kFloorDb.
    std::vector<double> levels(const std::vector<float>& samples);

    static constexpr double kFloorDb = -200.0;

private:
    std::vector<double> fWindow;
    double fWindowSum = 0.0;
    std::vector<std::complex<double>> fValues;
};
