#pragma once
// Replaces the global operator new and delete of the test executable that
// links orvik_failing_allocator (tests/support/CMakeLists.txt), so that a test can make the N-th allocation
// fail (std::bad_alloc, or null from the nothrow forms) and see that
// whatever was allocated before is given back.

namespace failing_allocator {

// The n-th operator new call from now fails, counted from 1; 0 makes no
// call fail. Any thread's calls count.
void failAt(long n);
// Calls of operator new so far, by any thread.
long calls();
// Blocks from operator new not yet given back to operator delete.
long liveBlocks();

}  // namespace failing_allocator
