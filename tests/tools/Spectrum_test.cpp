/*
 * Checks fourierTransform against a direct sum of the discrete Fourier transform, then checks the
 * decibel levels that Spectrum reports for sines of known amplitude and for silence.
 */
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SpectrumTest, TheTransformIsTheDiscreteFourierTransform)
{
    // Size 1 is the edge case: its transform must return the single value unchanged.
    for (size_t n : {1u, 2u, 8u, 64u}) {
        SCOPED_TRACE(n);
        std::vector<std::complex<double>> values(n);
        for (size_t i = 0; i < n; ++i) values[i] = {std::sin(0.7 * i + 0.3), std::cos(1.9 * i * i)};
        std::vector<std::complex<double>> transformed = values;
        fourierTransform(transformed);
        for (size_t k = 0; k < n; ++k) {
            std::complex<double> sum = 0.0;
            for (size_t i = 0; i < n; ++i) sum += values[i] * std::polar(1.0, -2.0 * M_PI * k * i / n);
            EXPECT_NEAR(transformed[k].real(), sum.real(), 1e-9) << k;
            EXPECT_NEAR(transformed[k].imag(), sum.imag(), 1e-9) << k;
        }
    }
}

TEST(SpectrumTest, ASineReadsItsLevelInItsBin)
{
    Spectrum spectrum(1024);
    for (double amplitude : {1.0, 0.1}) {
        SCOPED_TRACE(amplitude);
        std::vector<float> samples(1024);
        // Exactly 100 cycles fit in the 1024 samples, so the sine is centred on bin 100; amplitude
        // 0.1 must then read -20 dB.
        for (int i = 0; i < 1024; ++i) samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * 100 * i / 1024));
        const std::vector<double> levels = spectrum.levels(samples);
        ASSERT_EQ(levels.size(), 513u);
        EXPECT_NEAR(levels[100], 20 * std::log10(amplitude), 0.01);
        EXPECT_LT(levels[300], -100.0);  // far from the sine, the window leaks nothing
    }
    // Silence has no finite logarithm, so it must read exactly the floor.
    const std::vector<double> silence = spectrum.levels(std::vector<float>(1024, 0.0f));
    EXPECT_EQ(silence[0], Spectrum::kFloorDb);
    EXPECT_EQ(silence[512], Spectrum::kFloorDb);
}

}  // namespace
