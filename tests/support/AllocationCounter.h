#pragma once
// Counts the process's heap allocations, so a test can show that a path
// allocates nothing: link AllocationCounter.cpp into the test executable
// (orvik_add_allocation_test_suite does) and compare counts around the
// calls under test.
//
// Every malloc, calloc, realloc and aligned allocation is counted, and so,
// through them, every operator new. Under AddressSanitizer the sanitizer's
// own allocation hook does the counting.
#include <cstddef>

namespace allocation_counter {

// Allocations made so far by any thread.
long count();
// Bytes requested by those allocations.
long long bytes();

// Allocations and bytes since construction.
class Scope {
public:
    Scope() : fCount(count()), fBytes(bytes()) {}
    long allocations() const { return count() - fCount; }
    long long allocatedBytes() const { return bytes() - fBytes; }

private:
    long fCount;
    long long fBytes;
};

}  // namespace allocation_counter
