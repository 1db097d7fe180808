#pragma once
// Subnormal numbers cost tens of cycles each on many processors and carry
// nothing audible. For as long as one of these lives, the calling thread's
// floating-point unit flushes subnormal results to zero and reads
// subnormal operands as zero, and rounds to nearest whatever the caller
// chose, so that the signal path gives the same bits on every host; the
// caller's mode comes back, bit for bit, when it goes. Only processors this plug-in is built for are switched:
// x86 (SSE's MXCSR: flush-to-zero and denormals-are-zero), AArch64 (FPCR's
// FZ bit) and 32-bit ARM with VFP (FPSCR's FZ bit, which flushes operands
// and results alike). Elsewhere it does nothing.
#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define ORVIK_FLUSH_MXCSR 1
#endif

class FloatingPointGuard {
public:
    FloatingPointGuard() : fSaved(read()) { write((fSaved & ~kRoundingBits) | kFlushBits); }
    ~FloatingPointGuard() { write(fSaved); }
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

    // The bits set, and the rounding bits cleared (round to nearest), while
    // one lives; none where nothing is switched.
#if defined(ORVIK_FLUSH_MXCSR)
    static constexpr uintptr_t kFlushBits = 0x8000u | 0x0040u;  // FTZ, DAZ
    static constexpr uintptr_t kRoundingBits = 0x6000u;         // RC
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP))
    static constexpr uintptr_t kFlushBits = uintptr_t{1} << 24;     // FZ
    static constexpr uintptr_t kRoundingBits = uintptr_t{3} << 22;  // RMode
#else
    static constexpr uintptr_t kFlushBits = 0;
    static constexpr uintptr_t kRoundingBits = 0;
#endif

    // The calling thread's control register as the bits above see it.
    static uintptr_t read()
    {
#if defined(ORVIK_FLUSH_MXCSR)
        return _mm_getcsr();
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        return static_cast<uintptr_t>(fpcr);
#elif defined(__arm__) && defined(__ARM_FP)
        uint32_t fpscr;
        __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
        return fpscr;
#else
        return 0;
#endif
    }

private:
    static void write(uintptr_t bits)
    {
#if defined(ORVIK_FLUSH_MXCSR)
        _mm_setcsr(static_cast<unsigned>(bits));
#elif defined(__aarch64__)
        const uint64_t fpcr = bits;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__) && defined(__ARM_FP)
        const uint32_t fpscr = static_cast<uint32_t>(bits);
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr));
#else
        (void)bits;
#endif
    }

    uintptr_t fSaved;
};
