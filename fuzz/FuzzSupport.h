#pragma once
// What the fuzz harnesses share: a hard check that stops the run with a
// message (so libFuzzer keeps the input as a crash), and silencing of the
// library's own diagnostic lines, which would otherwise flood the output.
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace fuzz_support {

// A property of the library that must hold for every input.
inline void require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "fuzz requirement failed: %s\n", what);
    std::abort();
}

// The allocator's note messages (standard output) and the registry's
// metadata warnings (standard error) are discarded; libFuzzer writes its
// own lines without the C++ streams.
inline void silenceLibraryStreams()
{
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
}

// True when the environment asks a harness to print what it does.
inline bool tracing()
{
    static const bool on = std::getenv("ORVIK_FUZZ_TRACE") != nullptr;
    return on;
}

}  // namespace fuzz_support
