#pragma once
// What a lifecycle test measures memory with: the process's resident
// memory, and LeakSanitizer's own check where the build has it.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay usable beside it
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>

#if defined(ORVIK_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace memory_checks {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// These sanitizers' allocators hold freed memory back on purpose
// (quarantine, history): resident memory says nothing about the library.
constexpr bool kResidentMemoryTellsLeaks = false;
#else
constexpr bool kResidentMemoryTellsLeaks = true;
#endif

// Bytes resident, -1 when unknown; read without touching the heap, so that
// measuring moves nothing.
#if defined(_WIN32)
inline long long residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.WorkingSetSize);
}
#else
inline long long residentBytes()
{
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return -1;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    long long sizePages = 0, residentPages = 0;
    if (length <= 0 || std::sscanf(text, "%lld %lld", &sizePages, &residentPages) != 2) return -1;
    return residentPages * sysconf(_SC_PAGESIZE);
}
#endif

// Whether LeakSanitizer finds every block allocated so far still reachable
// (it prints a report of those that are not); true in builds without it.
// The program goes on either way.
inline bool leakCheckFindsNothing()
{
#if defined(ORVIK_LEAK_CHECK)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

}  // namespace memory_checks
