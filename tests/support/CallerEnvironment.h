/* The floating-point environment a host's thread may be in when it calls
 * the library: another rounding mode, exceptions unmasked so that they trap,
 * sticky flags already raised. For the tests that call the library from such
 * a thread and check that it comes back untouched: the environment is set
 * up here, read back whole (every control and status bit the processor
 * keeps) and compared. C and C++ alike. */
#ifndef ORVIK_TESTS_CALLER_ENVIRONMENT_H
#define ORVIK_TESTS_CALLER_ENVIRONMENT_H

#include <fenv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define CALLER_ENVIRONMENT_MXCSR 1
#endif
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define CALLER_ENVIRONMENT_X87 1
#endif

/* Every register word of the environment, by name. */
enum { kCallerWordsMax = 3 };
typedef struct {
    int count;
    const char* names[kCallerWordsMax];
    uint64_t words[kCallerWordsMax];
} CallerEnvironment;

static inline void addCallerWord(CallerEnvironment* environment, const char* name, uint64_t word)
{
    environment->names[environment->count] = name;
    environment->words[environment->count] = word;
    ++environment->count;
}

static inline CallerEnvironment readCallerEnvironment(void)
{
    CallerEnvironment environment;
    memset(&environment, 0, sizeof environment);
#if defined(CALLER_ENVIRONMENT_MXCSR)
    addCallerWord(&environment, "MXCSR", _mm_getcsr());
#endif
#if defined(CALLER_ENVIRONMENT_X87)
    uint16_t control, status;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    addCallerWord(&environment, "x87 control word", control);
    /* The exception flags, stack fault and error summary; the condition
     * codes and stack top are no part of the environment. */
    addCallerWord(&environment, "x87 status flags", status & 0xffu);
#endif
#if defined(__aarch64__)
    uint64_t fpcr, fpsr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    __asm__ __volatile__("mrs %0, fpsr" : "=r"(fpsr));
    addCallerWord(&environment, "FPCR", fpcr);
    addCallerWord(&environment, "FPSR", fpsr);
#elif defined(__arm__) && defined(__ARM_FP)
    uint32_t fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    addCallerWord(&environment, "FPSCR (without NZCV)", fpscr & 0x0fffffffu);
#endif
    return environment;
}

static inline int sameCallerEnvironment(const CallerEnvironment* a, const CallerEnvironment* b)
{
    return a->count == b->count && memcmp(a->words, b->words, sizeof a->words) == 0;
}

/* "MXCSR 0x1f80, x87 control word 0x37f, ..." (hexadecimal digit by digit:
 * not every C runtime's printf knows %llx). */
static inline void describeCallerEnvironment(const CallerEnvironment* environment, char* text, size_t size)
{
    size_t used = 0;
    text[0] = '\0';
    for (int i = 0; i < environment->count && used < size; ++i) {
        char hex[17];
        int digits = 0;
        uint64_t word = environment->words[i];
        do {
            hex[digits++] = "0123456789abcdef"[word & 0xf];
            word >>= 4;
        } while (word);
        for (int a = 0, b = digits - 1; a < b; ++a, --b) {
            const char swapped = hex[a];
            hex[a] = hex[b];
            hex[b] = swapped;
        }
        hex[digits] = '\0';
        const int n = snprintf(text + used, size - used, "%s%s 0x%s", i ? ", " : "", environment->names[i], hex);
        if (n < 0) break;
        used += n;
    }
}

/* The rounding modes by the names the tests give them; -1 for an unknown
 * name. */
static inline int roundingModeNamed(const char* name)
{
    if (strcmp(name, "nearest") == 0) return FE_TONEAREST;
    if (strcmp(name, "upward") == 0) return FE_UPWARD;
    if (strcmp(name, "downward") == 0) return FE_DOWNWARD;
    if (strcmp(name, "toward-zero") == 0) return FE_TOWARDZERO;
    return -1;
}

/* Puts the calling thread in the environment of a careless host: rounding
 * mode `rounding`, the underflow and inexact flags raised (their exceptions
 * stay masked), and invalid operation, division by zero and overflow
 * unmasked, so that each of them traps (SIGFPE, or a Windows structured
 * exception) where it happens. `saved` receives the environment to go back
 * to with fesetenv. Returns 1 when the three exceptions now trap, 0 on a
 * processor that cannot trap them (most ARM cores, and qemu's), -1 when the
 * rounding mode could not be set. */
static inline int enterCallerEnvironment(int rounding, fenv_t* saved)
{
    fegetenv(saved);
    if (fesetround(rounding) != 0 || fegetround() != rounding) return -1;
    feraiseexcept(FE_UNDERFLOW | FE_INEXACT);
#if defined(CALLER_ENVIRONMENT_MXCSR)
    /* Both flags in SSE's register too, whatever feraiseexcept used. */
    _mm_setcsr(_mm_getcsr() | 0x0030u);
#endif
#if defined(CALLER_ENVIRONMENT_MXCSR) || defined(CALLER_ENVIRONMENT_X87)
    /* Cleared masks: IM, ZM, OM. Written directly, the same on every C
     * library (glibc's feenableexcept does the same; MinGW has none). */
#if defined(CALLER_ENVIRONMENT_MXCSR)
    _mm_setcsr(_mm_getcsr() & ~(0x0080u | 0x0200u | 0x0400u));
#endif
#if defined(CALLER_ENVIRONMENT_X87)
    uint16_t control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    control &= 0xfff2u;
    __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
    return 1;
#elif defined(__aarch64__)
    /* IOE, DZE, OFE; a processor without trapping reads them back as 0. */
    const uint64_t traps = (1u << 8) | (1u << 9) | (1u << 10);
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= traps;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & traps) == traps;
#elif defined(__arm__) && defined(__ARM_FP)
    const uint32_t traps = (1u << 8) | (1u << 9) | (1u << 10);
    uint32_t fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    fpscr |= traps;
    __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr));
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return (fpscr & traps) == traps;
#else
    return 0;
#endif
}

#endif
