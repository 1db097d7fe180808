#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// M_PI is POSIX, not C++: MinGW's strict mode, where the instrument's tests
// use this file, has none.
constexpr double kPi = 3.14159265358979323846;

}  // namespace

void fourierTransform(std::vector<std::complex<double>>& values)
{
    const size_t n = values.size();
    // The bit-reversed order, then butterflies of doubling length.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> twiddle = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

Spectrum::Spectrum(int size) : fWindow(static_cast<size_t>(size)), fValues(static_cast<size_t>(size))
{
    for (int i = 0; i < size; ++i) {
        fWindow[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / size);
        fWindowSum += fWindow[i];
    }
}

std::vector<double> Spectrum::levels(const std::vector<float>& samples)
{
    // Needs at least size() samples.
    for (size_t i = 0; i < fValues.size(); ++i) fValues[i] = samples[i] * fWindow[i];
    fourierTransform(fValues);
    std::vector<double> levels(fValues.size() / 2 + 1);
    for (size_t k = 0; k < levels.size(); ++k) {
        // A sine of amplitude 1 puts half its amplitude times the window's
        // sum into its bin.
        const double amplitude = 2.0 * std::abs(fValues[k]) / fWindowSum;
        // Zero is caught first, as its logarithm is minus infinity.
        levels[k] = amplitude > 0.0 ? std::max(kFloorDb, 20.0 * std::log10(amplitude)) : kFloorDb;
    }
    return levels;
}
