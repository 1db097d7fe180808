#include "poly/PitchBend.h"

#include <algorithm>

namespace pitch_bend {

namespace {

// ln(2)^i / i!, i = 0 .. 18: the Taylor series of 2^f = e^(f ln 2). For
// 0 <= f < 1 the first term left out is below 3e-18, a hundredth of a
// unit in the last place of the result.
constexpr double kCoefficients[] = {
    1.000000000000000000000e+0,  6.931471805599453094172e-1,  2.402265069591007123336e-1,  5.550410866482157995314e-2,
    9.618129107628477161979e-3,  1.333355814642844342341e-3,  1.540353039338160995444e-4,  1.525273380405984028003e-5,
    1.321548679014430948840e-6,  1.017808600923969972749e-7,  7.054911620801123329875e-9,  4.445538271870811497596e-10,
    2.567843599348820514199e-11, 1.369148885390412888089e-12, 6.778726354822545633449e-14, 3.132436707088428621635e-15,
    1.357024794875514719311e-16, 5.533046532458242043486e-18, 2.130675335489117996020e-19,
};
constexpr int kTerms = sizeof kCoefficients / sizeof kCoefficients[0];

constexpr double kLargestExponent = 8.0;

}  // namespace

double exp2(double x)
{
    x = std::min(std::max(x, -kLargestExponent), kLargestExponent);
    // x = k + f with k = floor(x) and 0 <= f < 1: the conversion
    // truncates x + 8, which is not negative, so it is its floor. Just
    // below a whole number x + 8 may round up to it, and f is then a
    // negative number above -2e-15, which the series takes as well. Each
    // whole k gives exactly 2^k, and the series meets the next power of
    // two from below, so the result keeps increasing across it.
    const int k = static_cast<int>(x + kLargestExponent) - static_cast<int>(kLargestExponent);
    const double f = x - k;
    double sum = kCoefficients[kTerms - 1];
    for (int i = kTerms - 2; i >= 0; --i) sum = sum * f + kCoefficients[i];
    // Times 2^k, one exact doubling or halving at a time.
    for (int i = 0; i < k; ++i) sum *= 2.0;
    for (int i = 0; i > k; --i) sum *= 0.5;
    return sum;
}

double ratio(int wheel, float semitones)
{
    wheel = std::min(std::max(wheel, kLowest), kHighest);
    if (wheel == kCentre || semitones == 0.0f) return 1.0;
    // The bend is exact (a 14-bit number over 2^13) and so is its product
    // with a float; the division by 12 is the one rounding before exp2.
    const double bend = static_cast<double>(wheel - kCentre) / kCentre;
    return exp2(bend * static_cast<double>(semitones) / 12.0);
}

}  // namespace pitch_bend
