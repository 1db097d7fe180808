/*
 * Routes the replaced operator new forms through allocate or allocateAligned, which number the
 * call, compare that number with the one chosen to fail, and only then ask the C runtime for
 * memory. The delete forms go through release or releaseAligned, which lower the live count and
 * free the block. Three atomics shared by all threads hold this state; they are plain counters
 * that publish no other data, so relaxed order is enough.
 */
#include "support/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

#if defined(_WIN32)
// The Windows C runtime has no aligned_alloc: its aligned blocks come from
// _aligned_malloc and go back through _aligned_free.
void* alignedBlock(std::size_t alignment, std::size_t size)
{
    // The arguments are in the opposite order to aligned_alloc.
    return _aligned_malloc(size, alignment);
}

void freeAlignedBlock(void* block)
{
    _aligned_free(block);
}
#else
void* alignedBlock(std::size_t alignment, std::size_t size)
{
    return std::aligned_alloc(alignment, size);
}

void freeAlignedBlock(void* block)
{
    std::free(block);
}
#endif

std::atomic<long> gCalls{0};
std::atomic<long> gLive{0};
std::atomic<long> gFailAt{0};  // the call number that fails, or 0

void* allocate(std::size_t size)
{
    // fetch_add returns the old value, so the first call is number 1 and a gFailAt of 0 matches
    // none.
    const long call = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
    // Equality fails a single call; the next one goes through again. The failed call is counted
    // but adds no live block.
    if (call == gFailAt.load(std::memory_order_relaxed)) return nullptr;
    // malloc(0) may return null, which would look like a failure here.
    void* block = std::malloc(size ? size : 1);
    if (block) gLive.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    const long call = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (call == gFailAt.load(std::memory_order_relaxed)) return nullptr;
    const std::size_t align = static_cast<std::size_t>(alignment);
    // Rounded up because C11 asks aligned_alloc for a multiple of the alignment: 20 bytes at
    // alignment 16 become 32.
    void* block = alignedBlock(align, (size + align - 1) / align * align);
    if (block) gLive.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void release(void* block)
{
    // Deleting null is legal and must not lower the live count.
    if (!block) return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void releaseAligned(void* block)
{
    if (!block) return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
    freeAlignedBlock(block);
}

}  // namespace

void failing_allocator::failAt(long n)
{
    // Turns the relative n into an absolute call number: after 100 calls, failAt(3) stores 103, so
    // 101 and 102 succeed.
    gFailAt.store(n > 0 ? gCalls.load() + n : 0);
}

long failing_allocator::calls()
{
    return gCalls.load();
}

long failing_allocator::liveBlocks()
{
    return gLive.load();
}

void* operator new(std::size_t size)
{
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Forwards to the single-object form, so an array allocation counts as one call.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* block = allocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void operator delete(void* block) noexcept
{
    release(block);
}

void operator delete[](void* block) noexcept
{
    release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    // Aligned blocks need their own way back, since on Windows free must not be given a block from
    // _aligned_malloc.
    releaseAligned(block);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    releaseAligned(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    releaseAligned(block);
}

void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    releaseAligned(block);
}
