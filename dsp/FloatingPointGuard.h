#pragma once
// The floating-point environment the library computes in, whatever the
// calling thread has set. For as long as one of these lives, the thread
// rounds to nearest, flushes subnormal results to zero and reads subnormal
// operands as zero, and has every floating-point exception masked; when it
// goes, the caller's environment comes back bit for bit: rounding mode,
// exception masks and sticky exception flags as the caller had them, and
// none of the flags raised in between.
//
// Why each part matters: the sine table, the JSON description's numbers and
// every sample depend on the rounding mode, so a host's mode would change
// the sound; subnormals cost tens of cycles each on many processors and
// carry nothing audible; and a host that unmasks exceptions (to catch its
// own faults) would otherwise get a trap inside the library on a NaN or an
// overflow that the library handles soundly.
//
// Only processors this plug-in is built for are switched:
// - x86: SSE's MXCSR, and the x87 control and status words. The x87 unit
//   still serves the 32-bit ABI's float and double returns and the i386 C
//   libraries' math functions, some 64-bit C libraries' too (MinGW's), and
//   its rounding mode is the one glibc's number parsing and printing follow.
// - AArch64: FPCR (controls) and FPSR (sticky flags).
// - 32-bit ARM with VFP: FPSCR, which holds controls and flags alike.
// Elsewhere it does nothing.
#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define ORVIK_FP_MXCSR 1
#endif
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define ORVIK_FP_X87 1
#endif
#if defined(__aarch64__)
#define ORVIK_FP_AARCH64 1
#elif defined(__arm__) && defined(__ARM_FP)
#define ORVIK_FP_VFP 1
#endif

class FloatingPointGuard {
public:
    FloatingPointGuard()
    {
        saveCaller();
        enterLibrary();
    }
    ~FloatingPointGuard() { restoreCaller(); }
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

    // The flush bits of the control register the library computes with;
    // none where nothing is switched.
#if defined(ORVIK_FP_MXCSR)
    static constexpr uint32_t kFlushBits = 0x8000u | 0x0040u;  // FTZ, DAZ
#elif defined(ORVIK_FP_AARCH64) || defined(ORVIK_FP_VFP)
    static constexpr uint32_t kFlushBits = uint32_t{1} << 24;  // FZ
#else
    static constexpr uint32_t kFlushBits = 0;
#endif

#if defined(ORVIK_FP_MXCSR)
    // Every exception masked (bits 7-12), round to nearest, flags clear.
    static constexpr uint32_t kLibraryMxcsr = 0x1f80u | kFlushBits;
#endif
#if defined(ORVIK_FP_X87)
    // Every exception masked, 64-bit precision, round to nearest: the
    // processor's own default, as fninit leaves it. A host may have set
    // less precision (Windows threads start with 53 bits), which would
    // change what x87 code in the C library computes.
    static constexpr uint16_t kLibraryX87Control = 0x037f;
    // The status word's exception flags, stack fault and error summary.
    static constexpr uint16_t kX87FlagBits = 0x00ff;
    static constexpr uint16_t kX87ErrorSummary = 0x0080;
#endif
#if defined(ORVIK_FP_AARCH64) || defined(ORVIK_FP_VFP)
    // Flush to zero, and nothing else: no trap enabled, round to nearest,
    // IEEE NaNs, no alternative behaviours. On 32-bit ARM this also clears
    // the flags and the long-deprecated vector length and stride.
    static constexpr uint32_t kLibraryControl = kFlushBits;
#endif

private:
    void saveCaller()
    {
#if defined(ORVIK_FP_MXCSR)
        fMxcsr = _mm_getcsr();
#endif
#if defined(ORVIK_FP_X87)
        __asm__ __volatile__("fnstcw %0" : "=m"(fX87Control));
        __asm__ __volatile__("fnstsw %0" : "=m"(fX87Status));
#endif
#if defined(ORVIK_FP_AARCH64)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fControl));
        __asm__ __volatile__("mrs %0, fpsr" : "=r"(fStatus));
#elif defined(ORVIK_FP_VFP)
        __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fControl));
#endif
    }

    void enterLibrary() const
    {
#if defined(ORVIK_FP_MXCSR)
        // The caller's flags are cleared too; they come back on return.
        _mm_setcsr(kLibraryMxcsr);
#endif
#if defined(ORVIK_FP_X87)
        // An unmasked exception the caller left pending would trap at the
        // library's first x87 instruction; its flags come back on return.
        if (fX87Status & kX87ErrorSummary) __asm__ __volatile__("fnclex" : : : "memory");
        if (fX87Control != kLibraryX87Control) {
            const uint16_t control = kLibraryX87Control;
            __asm__ __volatile__("fldcw %0" : : "m"(control) : "memory");
        }
#endif
#if defined(ORVIK_FP_AARCH64)
        if (fControl != kLibraryControl) {
            const uint64_t control = kLibraryControl;
            __asm__ __volatile__("msr fpcr, %0" : : "r"(control) : "memory");
        }
#elif defined(ORVIK_FP_VFP)
        if (fControl != kLibraryControl) {
            const uint32_t control = kLibraryControl;
            __asm__ __volatile__("vmsr fpscr, %0" : : "r"(control) : "memory");
        }
#endif
    }

    void restoreCaller() const
    {
#if defined(ORVIK_FP_MXCSR)
        _mm_setcsr(fMxcsr);
#endif
#if defined(ORVIK_FP_X87)
        restoreX87();
#endif
#if defined(ORVIK_FP_AARCH64)
        uint64_t status;
        __asm__ __volatile__("mrs %0, fpsr" : "=r"(status));
        if (status != fStatus) __asm__ __volatile__("msr fpsr, %0" : : "r"(fStatus) : "memory");
        if (fControl != kLibraryControl) __asm__ __volatile__("msr fpcr, %0" : : "r"(fControl) : "memory");
#elif defined(ORVIK_FP_VFP)
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fControl) : "memory");
#endif
    }

#if defined(ORVIK_FP_X87)
    // The x87 unit's environment as fnstenv stores it (the 28-byte form).
    struct X87Environment {
        uint16_t control, unused0, status, unused1;
        uint32_t rest[5];
    };
    static_assert(sizeof(X87Environment) == 28, "the 32-bit protected-mode layout");

    void restoreX87() const
    {
        uint16_t status;
        __asm__ __volatile__("fnstsw %0" : "=m"(status));
        if (((status ^ fX87Status) & kX87FlagBits) == 0) {
            if (fX87Control != kLibraryX87Control) __asm__ __volatile__("fldcw %0" : : "m"(fX87Control) : "memory");
            return;
        }
        // No instruction writes the status word alone: the environment is
        // stored, given back the caller's flags and control word, and
        // loaded again. Its register tags are the current ones, so any
        // value the compiler holds on the x87 stack survives.
        X87Environment environment{};
        __asm__ __volatile__("fnstenv %0" : "=m"(environment));
        environment.control = fX87Control;
        environment.status = static_cast<uint16_t>((environment.status & ~kX87FlagBits) | (fX87Status & kX87FlagBits));
        __asm__ __volatile__("fldenv %0" : : "m"(environment) : "memory");
    }
#endif

#if defined(ORVIK_FP_MXCSR)
    unsigned fMxcsr = 0;
#endif
#if defined(ORVIK_FP_X87)
    uint16_t fX87Control = 0;
    uint16_t fX87Status = 0;
#endif
#if defined(ORVIK_FP_AARCH64)
    uint64_t fControl = 0;
    uint64_t fStatus = 0;
#elif defined(ORVIK_FP_VFP)
    uint32_t fControl = 0;
#endif
};
