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

#else

// glibc's allocator under its own names; these wrappers count and forward.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size)
{
    record(size);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    record(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    record(size);
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size)
{
    record(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    record(size);
    return __libc_memalign(alignment, size);
}

void free(void* pointer)
{
    if (pointer) recordRelease();
    __libc_free(pointer);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    record(size);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
}  // extern "C"

#endif
