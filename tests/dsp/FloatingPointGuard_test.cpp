#include "dsp/FloatingPointGuard.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/CallerEnvironment.h"
#include "support/FloatBits.h"

namespace {

// What the library's code sees while a guard lives, read from inside it.
struct Inside {
    int rounding;
    uint32_t third;      // bits of 1/3 in single precision
    uint32_t halfOfMin;  // bits of FLT_MIN / 2: 0 when subnormals are flushed
    uint32_t invalid;    // bits of 0/0: trapping would have stopped here
    uint32_t overflow;   // bits of FLT_MAX * 2
    uint32_t byZero;     // bits of 1/0
    uint64_t x87Third;   // low bits of 1/3 in the x87 unit's own format
    bool registersAreTheLibrarys;
};

volatile float gZero = 0.0f, gOne = 1.0f, gThree = 3.0f, gMin = FLT_MIN, gMax = FLT_MAX;

bool registersAreTheLibrarys()
{
    const CallerEnvironment now = readCallerEnvironment();
    for (int i = 0; i < now.count; ++i) {
        const std::string name = now.names[i];
#if defined(ORVIK_FP_MXCSR)
        if (name == "MXCSR" && (now.words[i] & ~uint64_t{0x3f}) != FloatingPointGuard::kLibraryMxcsr) return false;
#endif
#if defined(ORVIK_FP_X87)
        if (name == "x87 control word" && now.words[i] != FloatingPointGuard::kLibraryX87Control) return false;
#endif
#if defined(ORVIK_FP_AARCH64)
        if (name == "FPCR" && now.words[i] != FloatingPointGuard::kLibraryControl) return false;
#endif
    }
    return true;
}

Inside computeInside()
{
    Inside inside{};
    inside.rounding = std::fegetround();
    inside.third = bitsOf(gOne / gThree);
    inside.halfOfMin = bitsOf(gMin * 0.5f);
    inside.invalid = bitsOf(gZero / gZero);
    inside.overflow = bitsOf(gMax * 2.0f);
    inside.byZero = bitsOf(gOne / gZero);
#if defined(ORVIK_FP_X87)
    // The x87 unit rounds and traps by its own control word.
    volatile long double one = 1.0L, three = 3.0L, zero = 0.0L;
    const long double third = one / three;
    std::memcpy(&inside.x87Third, &third, sizeof inside.x87Third);
    volatile long double invalid = zero / zero;
    (void)invalid;
#endif
    inside.registersAreTheLibrarys = registersAreTheLibrarys();
    return inside;
}

struct GuardedRun {
    int traps;
    CallerEnvironment before, after;
    Inside inside, nested;
};

// Everything between entering and leaving the caller's environment stays
// in this function: no test macro runs with exceptions unmasked.
GuardedRun runGuarded(int rounding)
{
    GuardedRun run{};
    std::fenv_t saved;
    run.traps = enterCallerEnvironment(rounding, &saved);
    run.before = readCallerEnvironment();
    {
        const FloatingPointGuard guard;
        run.inside = computeInside();
        {
            const FloatingPointGuard nestedGuard;
            run.nested = computeInside();
        }
    }
    run.after = readCallerEnvironment();
    std::fesetenv(&saved);
    return run;
}

std::string describe(const CallerEnvironment& environment)
{
    char text[200];
    describeCallerEnvironment(&environment, text, sizeof text);
    return text;
}

// The reference: what the library computes in the default environment.
Inside reference()
{
    const FloatingPointGuard guard;
    return computeInside();
}

void expectLibraryEnvironment(const Inside& inside, const Inside& expected)
{
    EXPECT_EQ(inside.rounding, FE_TONEAREST);
    EXPECT_TRUE(inside.registersAreTheLibrarys);
    EXPECT_EQ(inside.third, 0x3eaaaaabu);
    EXPECT_EQ(inside.halfOfMin, FloatingPointGuard::kFlushBits != 0 ? 0u : 0x00400000u);
    EXPECT_TRUE(std::isnan(floatOf(inside.invalid)));
    EXPECT_EQ(inside.overflow, 0x7f800000u);
    EXPECT_EQ(inside.byZero, 0x7f800000u);
    EXPECT_EQ(inside.x87Third, expected.x87Third);
}

TEST(FloatingPointGuardTest, LibraryEnvironmentInsideCallersBackAfter)
{
    const Inside expected = reference();
    const struct {
        const char* name;
        int rounding;
    } cases[] = {
        {"nearest", FE_TONEAREST},
        {"upward", FE_UPWARD},
        {"downward", FE_DOWNWARD},
        {"toward-zero", FE_TOWARDZERO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GuardedRun run = runGuarded(c.rounding);
        ASSERT_GE(run.traps, 0) << "the rounding mode could not be set";
        if (!run.traps) std::printf("%s: this processor cannot trap; masks and flags are still checked\n", c.name);
        expectLibraryEnvironment(run.inside, expected);
        expectLibraryEnvironment(run.nested, expected);
        // The flags raised inside (invalid, overflow, division by zero,
        // inexact) are gone; the caller's own raised ones are back.
        EXPECT_TRUE(sameCallerEnvironment(&run.before, &run.after))
            << "before: " << describe(run.before) << "\nafter:  " << describe(run.after);
    }
}

}  // namespace
