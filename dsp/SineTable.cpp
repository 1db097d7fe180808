#include "dsp/SineTable.h"

#include <cmath>

namespace {

// Single-precision 2*pi / 65536: the table's step in radians.
constexpr float kTableStep = 9.58738019e-05f;
static_assert(SineTable::kCycle == 65536, "kTableStep is 2 pi over this cycle");

bool fill(float* entries)
{
    for (int i = 0; i < SineTable::kSize; ++i) entries[i] = SineTable::entry(i);
    return true;
}

}  // namespace

SineTable SineTable::gShared;

// The sine of the single-precision argument, rounded once to single
// precision: computed in double and rounded. The C libraries' sinf differ in
// the last place for some arguments (glibc's, for 890 of these entries, from
// the correctly rounded value that MinGW's gives), and the table must be the
// same bits on every platform.
float SineTable::entry(int i)
{
    const float x = static_cast<float>(i) * kTableStep;
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

void SineTable::fillShared()
{
    // A function-local static is initialised exactly once, and other threads
    // wait until it is done: a second context being initialised never sees
    // a half-written table, and no table another thread reads is rewritten.
    static const bool filled = fill(gShared.fEntries);
    (void)filled;
}
