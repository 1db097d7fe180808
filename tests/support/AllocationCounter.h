#pragma once
// Counts the process's heap allocations, so a test can show that a path
// allocates nothing: link orvik_allocation_counter into the test executable
// (orvik_add_allocation_test_suite does) and compare counts around the
// calls under test.
//
// Every malloc, calloc, realloc and aligned allocation is counted, and so,
// through them, every operator new; every free of a block, and so every
// operator delete, is counted apart. Under AddressSanitizer and
// ThreadSanitizer the sanitizer's own allocation hooks do the counting. On
// Windows the aligned allocations (_aligned_malloc, which the C++ runtime
// imports directly) are not seen.
#include <cstddef>

namespace allocation_counter {

// Allocations made so far by any thread.
long count();
// Bytes requested by those allocations.
long long bytes();
// Blocks freed so far by any thread (free of a null pointer excluded).
long releases();

// Allocations, bytes and releases since construction.
class Scope {
public:
    Scope() : fCount(count()), fBytes(bytes()), fReleases(releases()) {}
    long allocations() const { return count() - fCount; }
    long long allocatedBytes() const { return bytes() - fBytes; }
    long releasedBlocks() const { return releases() - fReleases; }

private:
    long fCount;
    long long fBytes;
    long fReleases;
};

}  // namespace allocation_counter
