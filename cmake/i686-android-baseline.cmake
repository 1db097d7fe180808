# 32-bit x86 with the Android x86 ABI's baseline: i686 with SSSE3, and SSE
# (not x87) for all floating point, so float arithmetic is done in single
# precision exactly as on x86-64. Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake
# Needs Debian's g++-multilib.
set(ORVIK_I686_FLAGS "-m32 -march=i686 -mssse3 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${ORVIK_I686_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ORVIK_I686_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
#
# The project's options for this target (the Android link settings,
# GoogleTest from source, no demo host, no Mono) are set by the i686
# preset of CMakePresets.json.
