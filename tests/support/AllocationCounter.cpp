#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<long> gCount{0};
std::atomic<long long> gBytes{0};
std::atomic<long> gReleases{0};

void record(size_t size)
{
    gCount.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
}

void recordRelease()
{
    gReleases.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

long allocation_counter::count()
{
    return gCount.load(std::memory_order_relaxed);
}

long long allocation_counter::bytes()
{
    return gBytes.load(std::memory_order_relaxed);
}

long allocation_counter::releases()
{
    return gReleases.load(std::memory_order_relaxed);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer owns malloc; it reports every allocation to this hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void onMalloc(const volatile void*, size_t size)
{
    record(size);
}
void onFree(const volatile void*)
{
    recordRelease();
}
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace

#elif defined(_WIN32)

// The C runtime's allocator lives in msvcrt.dll. These definitions take the
// place of its imports in this executable (the C++ runtime, linked in
// statically, calls them too), count, and forward to the DLL's own.
#include <windows.h>

namespace {
// Looked up on first use and cached without a guard variable: the guard's
// lock would itself allocate, and recurse.
std::atomic<void*> gCrtMalloc{nullptr};
std::atomic<void*> gCrtCalloc{nullptr};
std::atomic<void*> gCrtRealloc{nullptr};
std::atomic<void*> gCrtFree{nullptr};

template <typename Function>
Function crtFunction(std::atomic<void*>& cache, const char* name)
{
    void* function = cache.load(std::memory_order_acquire);
    if (!function) {
        function = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), name));
        cache.store(function, std::memory_order_release);
    }
    return reinterpret_cast<Function>(function);
}
}  // namespace

extern "C" {
void* malloc(size_t size)
{
    record(size);
    return crtFunction<void* (*)(size_t)>(gCrtMalloc, "malloc")(size);
}

void* calloc(size_t count, size_t size)
{
    record(count * size);
    return crtFunction<void* (*)(size_t, size_t)>(gCrtCalloc, "calloc")(count, size);
}

void* realloc(void* pointer, size_t size)
{
    record(size);
    return crtFunction<void* (*)(void*, size_t)>(gCrtRealloc, "realloc")(pointer, size);
}

void free(void* pointer)
{
    if (pointer) recordRelease();
    crtFunction<void (*)(void*)>(gCrtFree, "free")(pointer);
}
}  // extern "C"

#else

// glibc's allocator under its own names; these wrappers count and forward.
// They must stay visible to the shared C++ runtime, whatever the default
// visibility the build gives (clang applies -fvisibility=hidden to them).
#define ORVIK_REPLACEMENT __attribute__((visibility("default")))
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

ORVIK_REPLACEMENT void* malloc(size_t size)
{
    record(size);
    return __libc_malloc(size);
}

ORVIK_REPLACEMENT void* calloc(size_t count, size_t size)
{
    record(count * size);
    return __libc_calloc(count, size);
}

ORVIK_REPLACEMENT void* realloc(void* pointer, size_t size)
{
    record(size);
    return __libc_realloc(pointer, size);
}

ORVIK_REPLACEMENT void* memalign(size_t alignment, size_t size)
{
    record(size);
    return __libc_memalign(alignment, size);
}

ORVIK_REPLACEMENT void* aligned_alloc(size_t alignment, size_t size)
{
    record(size);
    return __libc_memalign(alignment, size);
}

ORVIK_REPLACEMENT void free(void* pointer)
{
    if (pointer) recordRelease();
    __libc_free(pointer);
}

ORVIK_REPLACEMENT int posix_memalign(void** result, size_t alignment, size_t size)
{
    record(size);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
}  // extern "C"

#endif
